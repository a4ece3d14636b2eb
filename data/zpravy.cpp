/*
 * Turns a failure into the title, text and icon of a message box; only the I/O variant looks its
 * text up by code.
 */
#include "zpravy.h"

#include "ioerror.h"

#include <cctype>

namespace kelvor {

std::string applicationTitle(std::string_view exeFileName)
{
    // Without a dot, find gives npos and substr keeps the whole name; KELVOR.EXE becomes Kelvor.
    std::string title(exeFileName.substr(0, exeFileName.find('.')));
    for (std::size_t i = 1; i < title.size(); ++i)
        title[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(title[i])));
    return title;
}

Zprava zpravaChybiSoubor(const std::string &titulek)
{
    return {titulek, std::string(textChybiSoubor), Zprava::Ikona::Zadna};
}

Zprava zpravaChyby(const std::string &titulek, int code)
{
    return {titulek, ioErrorMessage(code), Zprava::Ikona::Chyba};
}

Zprava zpravaNeocekavaneChyby(const std::string &titulek)
{
    return {titulek, std::string(textNeocekavanaChyba), Zprava::Ikona::Chyba};
}

} // namespace kelvor
