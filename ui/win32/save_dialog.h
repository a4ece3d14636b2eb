#pragma once

#include <windows.h>

#include <filesystem>
#include <string>

namespace kelvor::win32 {

// The save dialog of the overview report: the system's own file dialog
// (GetSaveFileNameW). It asks for the path and nothing more; writing the
// file is the caller's business.
class ReportSaveDialog {
public:
    // The chosen full path exactly as the user gave it (no extension is
    // added), or an empty path when the user cancels. Throws EInOutError
    // when the system's dialog cannot be loaded.
    std::filesystem::path execute(HWND owner);

    // What execute passes to the system, for the tests.
    static const wchar_t *const title;
    static const wchar_t filter[];
    static std::wstring proposedName();
    // Room for the longest path Windows takes (\\?\ paths of 32 767
    // characters): with MAX_PATH's 260, a longer choice would fail as if
    // the user had cancelled.
    static constexpr DWORD bufferSize = 32768;

private:
    // The filter of the last accepted choice (1-based, as the system
    // counts); the dialog offers it again for the rest of the run.
    int lastFilter = 1;
};

} // namespace kelvor::win32
