#pragma once

// Where the start-up's time goes, for bench/run-windows.sh --stages: a
// build configured with KELVOR_STAGE_STAMPS notes the performance counter
// at each named stage and, at exit, writes "label ticks" lines to the file
// the variable KELVOR_STAGES names. Any other build has no stamps at all:
// each call below is an empty inline function.
#ifdef KELVOR_STAGE_STAMPS

#include <windows.h>

#include <array>
#include <cstdio>
#include <cstdlib>

namespace kelvor::stages {

struct Stamp {
    const char *label;
    LONGLONG ticks;
};

inline std::array<Stamp, 32> stamps{};
inline std::size_t stampCount = 0;

// After the program's end, not in the middle of what is measured.
inline void writeStamps()
{
    wchar_t path[MAX_PATH];
    const DWORD length = GetEnvironmentVariableW(L"KELVOR_STAGES", path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return;
    if (std::FILE *out = _wfopen(path, L"w")) {
        for (std::size_t i = 0; i < stampCount; ++i)
            std::fprintf(out, "%s %lld\n", stamps[i].label, stamps[i].ticks);
        std::fclose(out);
    }
}

// label: one word, the same in every program compared.
inline void stamp(const char *label)
{
    if (stampCount == stamps.size())
        return;
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    if (stampCount == 0)
        std::atexit(writeStamps);
    stamps[stampCount++] = {label, now.QuadPart};
}

} // namespace kelvor::stages

#else

namespace kelvor::stages {

inline void stamp(const char *) {}

} // namespace kelvor::stages

#endif
