#pragma once

#include <time.h>

#include <cstdio>

// The wall clock in the form bash's EPOCHREALTIME has, so the script can
// split a run into the time before main, in main and after it.
class WallClock {
public:
    WallClock() : start(now()) {}

    // The moment the window is there; what the event loop does after it
    // until it returns is not the start-up's.
    void markShown() { shown = now(); }

    // Prints when main began and when the window was there (now, if that
    // was never marked), in seconds since the epoch.
    void print() const { std::printf("%.6f %.6f\n", start, shown > 0 ? shown : now()); }

private:
    static double now()
    {
        timespec ts;
        ::clock_gettime(CLOCK_REALTIME, &ts);
        return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
    }

    double start;
    double shown = 0;
};
