#pragma once

#include <string>
#include <string_view>

namespace kelvor {

// The title of every box the program shows: the executable's file name up to
// its first dot, the first character as it is and the rest in lower case.
std::string applicationTitle(std::string_view exeFileName);

// What a message box shows, decided here so it is checked without a window.
struct Zprava {
    enum class Ikona { Zadna, Chyba };
    std::string titulek;
    std::string text; // UTF-8
    Ikona ikona;
};

inline constexpr std::string_view textChybiSoubor = "Soubor s kompetencemi neexistuje";
// A fault of the program itself: its detail, in English, is for the
// developer and goes to standard error.
inline constexpr std::string_view textNeocekavanaChyba = "Neočekávaná chyba programu.";

Zprava zpravaChybiSoubor(const std::string &titulek);
Zprava zpravaChyby(const std::string &titulek, int code);
Zprava zpravaNeocekavaneChyby(const std::string &titulek);

} // namespace kelvor
