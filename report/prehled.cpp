/*
 * Lays the matrix out as UTF-16 text and returns it as ANSI bytes. The counts are checked first
 * because the row loop indexes jmena unchecked; header, rules and rows are then joined and
 * converted in one toAnsi call. Writing is a separate step that takes finished bytes, so an error
 * while building leaves the target untouched.
 */
#include "prehled.h"

#include "ansi.h"
#include "replace_file.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace kelvor {

namespace {

constexpr std::size_t sirkaJmena = 20;
// A full six-character abbreviation plus the space hlavicka adds is 7 wide, the same as a cell.
constexpr std::size_t delkaZkratky = 6;
constexpr std::size_t delkaCary = 90;
constexpr std::u16string_view konecRadku = u"\r\n";
constexpr std::u16string_view bunkaAno = u"   X   ";
constexpr std::u16string_view bunkaNe = u"       ";

void checkCount(std::size_t got, int expected, const char *what)
{
    if (got != static_cast<std::size_t>(expected))
        throw std::invalid_argument("the report needs " + std::to_string(expected) + " " + what
                                    + ", got " + std::to_string(got));
}

std::u16string fromAscii(const std::string &identifikator)
{
    std::u16string text;
    for (const char ch : identifikator) {
        // Where char is signed, a byte such as 0xE1 is negative and would pass the comparison
        // without the cast.
        if (static_cast<unsigned char>(ch) > 0x7F)
            throw std::invalid_argument("machine identifier \"" + identifikator + "\" is not plain ASCII");
        text.push_back(static_cast<char16_t>(ch));
    }
    return text;
}

std::u16string hlavicka(std::span<const std::string> identifikatory)
{
    std::u16string line(sirkaJmena, u' ');
    // The whole identifier is checked before the cut, so a non-ASCII byte past the sixth still
    // throws.
    for (const std::string &id : identifikatory)
        line.append(fromAscii(id).substr(0, delkaZkratky)).push_back(u' ');
    return line.append(konecRadku);
}

std::u16string cara()
{
    return std::u16string(delkaCary, u'=').append(konecRadku);
}

// The name is counted in UTF-16 units, as the program holds it; a long one
// pushes the cells to the right rather than being cut.
std::u16string radekPracovnika(const std::u16string &jmeno, std::span<const std::uint8_t> bunky)
{
    // Names are right-aligned: 5 units get 15 spaces. The min keeps the unsigned subtraction from
    // wrapping when a name exceeds 20.
    std::u16string line(sirkaJmena - std::min(jmeno.size(), sirkaJmena), u' ');
    line.append(jmeno);
    for (const std::uint8_t bunka : bunky)
        line.append(bunka == cbChecked ? bunkaAno : bunkaNe);
    return line.append(konecRadku);
}

} // namespace

std::string sestavPrehled(const Kompetence &canWork, const UsedRegion &region,
                          std::span<const std::u16string> jmena,
                          std::span<const std::string> identifikatory)
{
    checkCount(jmena.size(), region.maxprac(), "worker names");
    checkCount(identifikatory.size(), region.maxstroj(), "machine identifiers");
    std::u16string text = hlavicka(identifikatory) + cara();
    for (int r = 0; r < region.maxprac(); ++r)
        text += radekPracovnika(jmena[r], std::span(canWork[r]).first(region.maxstroj()));
    text += cara();
    return toAnsi(text);
}

void zapisPrehled(const std::filesystem::path &cesta, const std::string &bytes)
{
    platform::replaceFile(cesta, {reinterpret_cast<const std::uint8_t *>(bytes.data()), bytes.size()});
}

} // namespace kelvor
