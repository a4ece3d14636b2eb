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
    // On activation or paint: true when the caller should post the load now.
    bool schedule();
    // When the posted load arrives, or on the first input before it: true
    // when the caller should run the load now.
    bool claim();
    bool done() const { return loaded; }

private:
    bool scheduled = false;
    bool loaded = false;
};

} // namespace kelvor
