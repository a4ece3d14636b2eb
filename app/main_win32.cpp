#include "dpi.h"
#include "kelvor_f.h"
#include "stage_stamp.h"
#include "text.h"

#include <windows.h>

#include <commctrl.h>

#include <exception>

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand)
{
    kelvor::stages::stamp("main");
    // The manifest asks for per-monitor DPI awareness v2 and the themed
    // common controls; both are asked for here too, in case it is ignored.
    kelvor::win32::makeDpiAware();
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    kelvor::stages::stamp("commctrl");
    try {
        kelvor::TfrmHlavni frmHlavni(instance);
        frmHlavni.show(showCommand);
        return frmHlavni.run();
    } catch (const std::exception &error) {
        MessageBoxW(nullptr, kelvor::win32::widen(error.what()).c_str(), L"Kelvor", MB_OK | MB_ICONERROR);
        return 1;
    }
}
