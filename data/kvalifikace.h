#pragma once

#include "kompetence.h"

#include <filesystem>
#include <string_view>

namespace kelvor {

// The 441-byte file that keeps the matrix between runs.
class KvalifikaceFile {
public:
    static constexpr std::string_view jmeno = "kvalifikace.hid";

    // Binds the file in the current directory of this moment; every later
    // save writes there even if the current directory moves. Returns false
    // when the file cannot be opened for reading and writing; nothing is
    // created then. A file shorter than 441 bytes raises error 100 after
    // the bytes it had are in the matrix.
    bool load(Kompetence &canWork);

    // Writes all 441 bytes; the old file stays whole if anything fails.
    // Refuses to run before a load: it would wipe the file with a matrix
    // that was never read.
    void save(const Kompetence &canWork) const;

    bool bound() const { return !path_.empty(); }
    const std::filesystem::path &path() const { return path_; }

private:
    std::filesystem::path path_;
};

} // namespace kelvor
