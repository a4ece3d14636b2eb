#pragma once

#include "base_window.h"
#include "layout.h"
#include "load_once.h"
#include "save_dialog.h"
#include "view.h"
#include "workflow.h"

#include <windows.h>

#include <array>
#include <functional>
#include <map>
#include <string_view>

namespace kelvor {

// The program's one window on Windows: the system's own controls, built
// from the layout table and driving the shared workflow.
class TfrmHlavni : public win32::BaseWindow<TfrmHlavni>, private MainView {
public:
    explicit TfrmHlavni(HINSTANCE instance);
    ~TfrmHlavni() override;
    TfrmHlavni(const TfrmHlavni &) = delete;
    TfrmHlavni &operator=(const TfrmHlavni &) = delete;

    void show(int showCommand);
    // The message loop; returns the exit code when the window has closed.
    int run();
    // One message as the loop handles it: false when it was consumed.
    bool preTranslate(MSG &msg);

    // Seams for tests: who answers the report's save dialog and the boxes.
    void setAskReportPath(std::function<std::filesystem::path()> ask);
    void setShowMessage(std::function<void(const Zprava &)> show);
    // Seam for tests: Wine always answers that high contrast is off.
    void setHighContrastQuery(std::function<bool()> query);

private:
    friend class win32::BaseWindow<TfrmHlavni>;

    // The raised panel: a window class of the program's own, drawn in the
    // main window's colours and passing its children's clicks on to it.
    class Panel : public win32::BaseWindow<Panel> {
    public:
        explicit Panel(TfrmHlavni &owner) : owner(owner) {}

    private:
        friend class win32::BaseWindow<Panel>;
        LRESULT handle(UINT msg, WPARAM wParam, LPARAM lParam);

        TfrmHlavni &owner;
    };

    static constexpr DWORD windowStyle = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
    static constexpr DWORD windowExStyle = 0;

    void FormActivate();
    void FormReactivate();
    void rgPracovniciClick();
    void btnPotvrditClick();
    void btnVratitClick();
    void btnUlozitClick();
    void btnPrehledClick();
    void btnKonecClick();

    void subclassGroup(HWND group);
    static LRESULT CALLBACK groupProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    LRESULT groupMessage(HWND group, UINT msg, WPARAM wParam, LPARAM lParam);
    LRESULT handle(UINT msg, WPARAM wParam, LPARAM lParam);
    bool command(HWND from, int id, int code);
    LRESULT paintGroup(HWND group);
    HBRUSH colourFor(HWND parent, HDC dc);
    static bool systemHighContrast();
    void refreshColours();
    COLORREF backgroundOf(std::string_view area) const;
    COLORREF textOn(std::string_view area) const;
    std::string_view areaOf(HWND parent) const;

    // A child window as it is created: at its place, with its font.
    struct Child {
        const wchar_t *windowClass;
        std::string_view text;
        DWORD style;
        DWORD exStyle;
        layout::Rect rect;
        HFONT font;
    };

    void registerClasses();
    void createControls();
    void createControl(const layout::ControlSpec &entry);
    void createRadios(const layout::ControlSpec &group, HWND parent);
    void createMachineBox(int c);
    HWND createWindow(const Child &child, HWND parent, int id, void *param) const;
    HWND createChild(const layout::ControlSpec &entry, const wchar_t *windowClass, DWORD style, DWORD exStyle = 0,
                     void *param = nullptr);
    void sizeWindow();
    void fitClientArea();
    void applyLayout();
    void makeFonts();
    void makeBrushes();
    void freeFonts();
    void freeBrushes();
    HFONT font(const layout::Font &font) const;
    // Rectangles in pixels at the window's DPI.
    layout::Rect screenRect(const layout::Rect &rect) const;
    layout::Rect labelRect(const layout::ControlSpec &entry) const;
    layout::Rect rectOf(const layout::ControlSpec &entry) const;
    layout::Rect radioRect(int i) const;
    void place(HWND child, const layout::Rect &rect, HFONT font) const;
    HWND parentOf(std::string_view name) const;
    HWND control(std::string_view name) const;
    HWND radio(int i) const { return radios[static_cast<std::size_t>(i)]; }
    HWND stroj(int c) const { return stroje[static_cast<std::size_t>(c)]; }

    void scheduleLoad();
    void activated();
    void loadNow();
    void toggle(HWND box);
    void focusOn(HWND target);

    // The workflow's view of the controls.
    int selectedWorker() const override;
    std::vector<std::u16string> workerNames() const override;
    std::vector<std::string> machineIds() const override;
    std::vector<TCheckBoxState> machineStates() const override;
    void setMachineStates(std::span<const TCheckBoxState> states) override;
    void setControlEnabled(Control control, bool enabled) override;
    bool controlHasFocus(Control control) const override;
    void focusControl(Control control) override;
    std::filesystem::path askReportPath() override;
    void showMessage(const Zprava &zprava) override;
    void showBusy(bool busy) override;
    void closeWindow() override;
    HWND windowOf(Control control) const;

    HINSTANCE instance;
    Panel panel{*this};
    int dpi = 96;
    std::map<std::string_view, HWND> controls;
    std::array<HWND, layout::pracovnici.size()> radios{};
    std::array<HWND, layout::stroje.size()> stroje{};
    // Where the keyboard was when the window lost activation.
    HWND lastFocus = nullptr;
    // The worker list's caption height at 96 DPI, which places its entries.
    int captionHeight96 = 0;
    std::map<std::pair<int, bool>, HFONT> fonts;
    HBRUSH brushFace = nullptr;
    HBRUSH brushPanel = nullptr;
    HBRUSH brushWorkers = nullptr;
    HBRUSH brushMachines = nullptr;
    // The system's procedure of the group boxes, behind their own.
    WNDPROC buttonProc = nullptr;
    std::function<bool()> highContrastQuery = systemHighContrast;
    bool highContrast = false;

    win32::ReportSaveDialog dlgUloz;
    Workflow workflow;
    LoadOnce loadOnce;
    std::function<std::filesystem::path()> askReportPathSeam;
    std::function<void(const Zprava &)> showMessageSeam;
};

} // namespace kelvor
