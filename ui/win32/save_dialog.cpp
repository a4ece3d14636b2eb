#include "save_dialog.h"

#include "ioerror.h"
#include "platform/windows_error.h"

#include <commdlg.h>

#include <algorithm>
#include <vector>

namespace kelvor::win32 {

const wchar_t *const ReportSaveDialog::title = L"Ulož přehled";

// Two entries, each a name and its pattern, the list ending with an empty one.
const wchar_t ReportSaveDialog::filter[] = L"Textové soubory (*.txt)\0*.TXT\0"
                                        L"Všechny soubory (*.*)\0*.*\0";

std::wstring ReportSaveDialog::proposedName()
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

namespace {

using GetSaveFileNameFn = BOOL(WINAPI *)(LPOPENFILENAMEW);

// comdlg32 is loaded on the first report, not at start-up: under Wine it
// brings shell32 and the printing stack with it, a third of the start-up's
// memory. Only the system folder is searched, never the working folder the
// user may have chosen. A failure is the report's I/O error.
GetSaveFileNameFn saveDialog()
{
    static GetSaveFileNameFn loaded = nullptr;
    if (!loaded) {
        const HMODULE module = LoadLibraryExW(L"comdlg32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        if (!module)
            throw EInOutError(ioCodeFromWindowsError(GetLastError()));
        loaded = reinterpret_cast<GetSaveFileNameFn>(reinterpret_cast<void *>(GetProcAddress(module, "GetSaveFileNameW")));
        if (!loaded)
            throw EInOutError(ioCodeFromWindowsError(GetLastError()));
    }
    return loaded;
}

} // namespace

std::filesystem::path ReportSaveDialog::execute(HWND owner)
{
    const GetSaveFileNameFn getSaveFileName = saveDialog();
    std::vector<wchar_t> file(bufferSize, L'\0');
    const std::wstring proposed = proposedName();
    proposed.copy(file.data(), std::min<std::size_t>(proposed.size(), bufferSize - 1));

    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = owner;
    ofn.lpstrFilter = filter;
    ofn.nFilterIndex = static_cast<DWORD>(lastFilter);
    ofn.lpstrFile = file.data();
    ofn.nMaxFile = bufferSize;
    ofn.lpstrTitle = title;
    // No default extension, no question before overwriting, the current
    // directory left where the dialog puts it. No encoding selector: the
    // report is always written in the ANSI code page, whatever it said.
    ofn.Flags = OFN_EXPLORER | OFN_ENABLESIZING | OFN_HIDEREADONLY;
    if (!getSaveFileName(&ofn))
        return {};
    lastFilter = static_cast<int>(ofn.nFilterIndex);
    return std::filesystem::path(file.data());
}

} // namespace kelvor::win32
