#pragma once

#include "kompetence.h"
#include "replace_file.h"

#include <filesystem>
#include <optional>
#include <string_view>

namespace kelvor {

// The 441-byte file that keeps the matrix between runs.
class KvalifikaceFile {
public:
    static constexpr std::string_view jmeno = "kvalifikace.hid";

    // Binds the current directory of this moment: every later save writes
    // into that folder, even after the current directory moved or the folder
    // was renamed. Returns false when the file cannot be opened for reading
    // and writing (or is not a regular file); nothing is created then. A file
    // shorter than 441 bytes raises error 100 after the bytes it had are in
    // the matrix.
    bool load(Kompetence &canWork);

    // Writes all 441 bytes; the old file stays whole if anything fails.
    // Refuses to run before a load: it would wipe the file with a matrix
    // that was never read. It only creates a file that was missing at the
    // load or replaces the one the load read: a file that existed but could
    // not be opened then raises error 5 and stays as it is.
    void save(const Kompetence &canWork) const;

    // Whether target reaches the file as it is now, by any spelling, link or
    // hard link, in the folder the load bound (before a load, the current
    // directory). While there is no file, nothing does.
    bool reachedBy(const std::filesystem::path &target) const;

    bool bound() const { return found_ != Found::notLoaded; }

private:
    enum class Found { notLoaded, missing, read, refused };

    std::optional<platform::Folder> folder_;
    Found found_ = Found::notLoaded;
};

} // namespace kelvor
