#pragma once

#include "kvalifikace.h"

#include "tempdir.h"

namespace kelvor::testing_support {

// A run of the program started on a qualification file of these bytes in
// the current folder: the file written, then loaded as the window loads it.
struct LoadedRun {
    explicit LoadedRun(const Bytes &content)
    {
        writeBytes(SouborKvalifikace::jmeno, content);
        loaded = file.load(canWork);
    }

    SouborKvalifikace file;
    Kompetence canWork{};
    bool loaded = false;
};

} // namespace kelvor::testing_support
