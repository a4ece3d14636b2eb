#include "dlguloz.h"

#include <commdlg.h>

#include <algorithm>
#include <vector>

namespace kelvor::win32 {

const wchar_t *const DlgUloz::title = L"Ulož přehled";

// Two entries, each a name and its pattern, the list ending with an empty one.
const wchar_t DlgUloz::filter[] = L"Textové soubory (*.txt)\0*.TXT\0"
                                  L"Všechny soubory (*.*)\0*.*\0";

std::wstring DlgUloz::proposedName()
{
    // The current directory and "\kelvor.txt" joined as plain text, with
    // no check for a backslash already at the end (a drive root gives two).
    std::wstring dir(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetCurrentDirectoryW(static_cast<DWORD>(dir.size()), dir.data());
        if (length == 0)
            return L"kelvor.txt";
        if (length < dir.size()) {
            dir.resize(length);
            break;
        }
        dir.resize(length);
    }
    return dir + L"\\kelvor.txt";
}

std::filesystem::path DlgUloz::execute(HWND owner)
{
    std::vector<wchar_t> file(bufferSize, L'\0');
    const std::wstring proposed = proposedName();
    proposed.copy(file.data(), std::min<std::size_t>(proposed.size(), bufferSize - 1));

    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = owner;
    ofn.lpstrFilter = filter;
    ofn.nFilterIndex = static_cast<DWORD>(filtr);
    ofn.lpstrFile = file.data();
    ofn.nMaxFile = bufferSize;
    ofn.lpstrTitle = title;
    // No default extension, no question before overwriting, the current
    // directory left where the dialog puts it. The original's encoding
    // selector is left out: the program never read it.
    ofn.Flags = OFN_EXPLORER | OFN_ENABLESIZING | OFN_HIDEREADONLY;
    if (!GetSaveFileNameW(&ofn))
        return {};
    filtr = static_cast<int>(ofn.nFilterIndex);
    return std::filesystem::path(file.data());
}

} // namespace kelvor::win32
