#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// The main window as data: every control's place, size, text, font, colour,
// tab order and first enabled state. Each toolkit's window builds itself
// from these tables. Sizes are pixels at 96 DPI; texts are UTF-8.
namespace kelvor::layout {

struct Rect {
    int left;
    int top;
    int width;
    int height;
    friend bool operator==(const Rect &, const Rect &) = default;
};

struct Rgb {
    std::uint8_t red;
    std::uint8_t green;
    std::uint8_t blue;
};

enum class Kind { Label, Panel, RadioGroup, GroupBox, Button };

// Where a control's background comes from: its parent's, the system's or a
// fixed colour.
enum class Colour { Inherited, clBtnFace, clMoneyGreen, clSkyBlue, clGradientInactiveCaption };

// The fixed colours; the system's ones have none.
constexpr std::optional<Rgb> fixedRgb(Colour colour)
{
    switch (colour) {
    case Colour::clMoneyGreen:
        return Rgb{192, 220, 192};
    case Colour::clSkyBlue:
        return Rgb{166, 202, 240};
    default:
        return std::nullopt;
    }
}

struct Font {
    int pixelSize;
    bool bold;
};

inline constexpr std::string_view faceName = "Tahoma";

struct Window {
    std::string_view name;
    std::string_view caption;
    int clientWidth;
    int clientHeight;
    Font font;
    Colour colour;
};

inline constexpr Window window{"frmHlavni", "Kvalifikace pracovníků", 570, 454, {11, false}, Colour::clBtnFace};

// tabOrder is the place among the parent's children, -1 for none.
struct ControlSpec {
    std::string_view name;
    Kind kind;
    std::string_view parent;
    Rect rect;
    std::string_view text;
    Font font;
    Colour colour;
    int tabOrder;
    bool enabled;
};

// In creation order: parents before their children.
inline constexpr std::array<ControlSpec, 9> controls{{
    {"lblNadpis", Kind::Label, "frmHlavni", {104, 16, 366, 23}, "Přehled pracovníků a jejich kvalifikace",
     {19, true}, Colour::Inherited, -1, true},
    {"pnl", Kind::Panel, "frmHlavni", {24, 45, 521, 353}, "", {11, false}, Colour::clMoneyGreen, 0, true},
    {"rgPracovnici", Kind::RadioGroup, "pnl", {16, 16, 233, 321}, "Pracovníci", {16, true}, Colour::clSkyBlue,
     0, true},
    {"gbStroje", Kind::GroupBox, "pnl", {264, 16, 237, 273}, "Povolené stroje", {16, true},
     Colour::clGradientInactiveCaption, 1, false},
    {"btnPotvrdit", Kind::Button, "pnl", {264, 312, 75, 25}, "Potvrdit", {11, true}, Colour::Inherited, 2, false},
    {"btnVratit", Kind::Button, "pnl", {345, 312, 75, 25}, "Vrátit", {11, true}, Colour::Inherited, 3, false},
    {"btnUlozit", Kind::Button, "pnl", {426, 312, 75, 25}, "Uložit", {11, true}, Colour::Inherited, 4, false},
    {"btnKonec", Kind::Button, "frmHlavni", {470, 421, 75, 25}, "Konec", {15, true}, Colour::Inherited, 1, true},
    {"btnPrehled", Kind::Button, "frmHlavni", {24, 421, 75, 25}, "Přehled", {15, true}, Colour::Inherited, 2,
     true},
}};

// Usable in constant expressions, where a name missing from the table
// stops the build.
constexpr const ControlSpec &control(std::string_view name)
{
    for (const ControlSpec &entry : controls)
        if (entry.name == name)
            return entry;
    throw std::invalid_argument("no control named " + std::string(name));
}

// Every control that takes part in keyboard navigation, window first level
// by tabOrder, a container's children right after it; the machine boxes
// follow gbStroje in their own order. Creation in this order gives a
// toolkit that tabs in creation order the same sequence.
std::vector<std::string_view> tabSequence();

// The worker list's entries; the index is the worker index of the matrix.
inline constexpr std::array<std::string_view, 10> pracovnici{
    "Bělohrad Ota", "Cejnarová Lída", "Čermák Vít",      "Fikar Igor",       "Grulich Milan",
    "Mádlová Iva",  "Nedbal Petr",    "Řezníček Tomáš", "Tichánek Oldřich", "Vašíček Libor",
};

// The machine check boxes inside gbStroje, in creation (and tab) order; the
// index is the machine index of the matrix. They take the group's font.
struct Stroj {
    std::string_view id;
    std::string_view caption;
    Rect rect;
};

inline constexpr std::array<Stroj, 10> stroje{{
    {"Soustruh", "Soustruh", {16, 24, 97, 17}},
    {"Horizontka", "Horizontka", {16, 47, 121, 17}},
    {"Vrtacka", "Vrtačka", {16, 70, 97, 17}},
    {"Hoblovka", "Hoblovka", {16, 93, 97, 17}},
    {"Bruska", "Bruska", {16, 116, 97, 17}},
    {"Laser1", "Laser1", {16, 139, 97, 17}},
    {"Laser2", "Laser2", {16, 162, 97, 17}},
    {"Trumatic", "Trumatic", {16, 185, 97, 17}},
    {"Velke_nuzky", "Velké nůžky", {16, 208, 145, 17}},
    {"Male_nuzky", "Malé nůžky", {16, 231, 121, 17}},
}};

// The index of the machine box with this id, -1 when no box has it.
int machineIndex(std::string_view id);

// The first count workers' names and machines' ids as the workflow takes
// them: every window has all of them, the tests' model may have fewer.
std::vector<std::u16string> workerNames(std::size_t count);
std::vector<std::string> machineIds(std::size_t count);

// The radio group lays its entries out in one column below its caption:
// the height left shared evenly, the remainder split above and below.
inline constexpr int radioLeft = 8;
inline constexpr int radioRightMargin = 2;
inline constexpr int captionGapAbove = 1;
inline constexpr int frameBottom = 4;

// Entry index of count in a group of groupWidth x groupHeight whose caption
// is captionHeight pixels high, relative to the group.
Rect radioRect(int index, int count, int groupWidth, int groupHeight, int captionHeight);

} // namespace kelvor::layout
