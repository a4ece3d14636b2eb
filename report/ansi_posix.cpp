#include "ansi.h"

#include <iconv.h>

#include <cerrno>
#include <system_error>

namespace kelvor {

namespace {

// There is no ANSI code page here. Windows-1250 is the one a Czech Windows
// uses, so the report gets the same bytes as it would get there.
constexpr const char *ansiCodePage = "CP1250";

class Converter {
public:
    Converter() : cd_(::iconv_open(ansiCodePage, "UTF-16LE"))
    {
        if (cd_ == reinterpret_cast<iconv_t>(-1))
            throw std::system_error(errno, std::generic_category(),
                                    "iconv cannot convert UTF-16 to " + std::string(ansiCodePage));
    }
    ~Converter() { ::iconv_close(cd_); }
    Converter(const Converter &) = delete;
    Converter &operator=(const Converter &) = delete;
    iconv_t get() const { return cd_; }

private:
    iconv_t cd_;
};

// iconv reads bytes; the byte order is fixed so it never guesses one.
std::string littleEndian(std::u16string_view text)
{
    std::string bytes;
    bytes.reserve(2 * text.size());
    for (const char16_t unit : text) {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    return bytes;
}

bool isHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// The UTF-16 units of the character that starts text: a valid pair is one
// character, an unpaired surrogate counts alone.
std::size_t unitsOfFirst(std::u16string_view text)
{
    return text.size() >= 2 && isHighSurrogate(text[0]) && isLowSurrogate(text[1]) ? 2 : 1;
}

} // namespace

std::string toAnsi(std::u16string_view text)
{
    const Converter converter;
    std::string in = littleEndian(text);
    // A single-byte code page never needs more bytes than there are units.
    std::string out(text.size(), '\0');
    char *inPtr = in.data();
    std::size_t inLeft = in.size();
    char *outPtr = out.data();
    std::size_t outLeft = out.size();
    while (::iconv(converter.get(), &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1)) {
        if (errno != EILSEQ && errno != EINVAL)
            throw std::system_error(errno, std::generic_category(), "iconv failed");
        const std::size_t skip = 2 * unitsOfFirst(text.substr((in.size() - inLeft) / 2));
        *outPtr++ = '?';
        --outLeft;
        inPtr += skip;
        inLeft -= skip;
    }
    out.resize(out.size() - outLeft);
    return out;
}

} // namespace kelvor
