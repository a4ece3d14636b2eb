#pragma once

namespace kelvor {

// When the qualification file is loaded. The load belongs to the window's
// first activation, but a window nobody activates (no window manager,
// focus-stealing prevention) must still load before it can be used: after
// its first paint, or at the latest on the first input. Activation and
// paint only schedule it, since its message box must not open from inside
// a paint or the platform's activation handling. It runs once per run.
class LoadOnce {
public:
    // What becomes of an input to the window.
    enum class Input { pass, loadAndDrop };
    // What an activation of the window is for.
    enum class Activation { none, postLoad, refresh };

    // On activation. The first posts the load unless a paint or an input
    // did so already; every later one, once the load has run, is the user
    // coming back to the window, maybe after another program saved the file.
    Activation activate();

    // On paint (and on the first activation, through activate): true when
    // the caller should post the load now.
    bool schedule();
    // When the posted load arrives: true when the caller should run it now.
    bool claim();
    // On every input to the window. The first one before the load runs the
    // load and goes no further, whether or not the start box then showed:
    // it was aimed at a window whose data had not arrived, and a box may
    // have come in between, so acting on it could press a button the user
    // no longer meant.
    Input input();
    bool done() const { return loaded; }

private:
    bool scheduled = false;
    bool loaded = false;
    bool activated = false;
};

} // namespace kelvor
