#pragma once

#include <time.h>

#include <cstdio>

// The wall clock in the form bash's EPOCHREALTIME has, so the script can
// split a run into the time before main, in main and after it.
class Hodiny {
public:
    Hodiny() : zacatek(ted()) {}

    // Prints when main began and now, in seconds since the epoch.
    void vypis() const { std::printf("%.6f %.6f\n", zacatek, ted()); }

private:
    static double ted()
    {
        timespec ts;
        ::clock_gettime(CLOCK_REALTIME, &ts);
        return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
    }

    double zacatek;
};
