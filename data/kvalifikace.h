#pragma once

#include "kompetence.h"
#include "replace_file.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string_view>

namespace kelvor {

// The 441-byte file that keeps the matrix between runs.
class SouborKvalifikace {
public:
    static constexpr std::string_view jmeno = "kvalifikace.hid";

    // Binds the current directory of this moment: every later save writes
    // into that folder, even after the current directory moved or the folder
    // was renamed. Returns false when the file cannot be read (or is not a
    // regular file); nothing is created then. A file this user may read but
    // not write is loaded, and its save fails as the system refuses it. A file
    // shorter than 441 bytes raises error 100 after the bytes it had are in
    // the matrix. A save by another Kelvor that holds the lock is waited
    // for, so the load never sees the file in the middle of a replace.
    bool load(Kompetence &canWork);

    // Writes all 441 bytes; the old file stays whole if anything fails. On a
    // file server it is written in place under the lock instead, so a save
    // that fails half way leaves each cell old or new, never a missing file.
    // Refuses to run before a load: it would wipe the file with a matrix
    // that was never read. It only creates a file that was missing at the
    // load or replaces the one the load read: a file that existed but could
    // not be opened then raises error 5 and stays as it is.
    //
    // Several people may save the same file: under a lock, the save starts
    // from what the file holds now and writes over it only the cells
    // canWork changed since the load or the last good save, so nobody's
    // saved change is lost. Returns the matrix it wrote. A file that is gone
    // gets canWork whole, put in place only if nobody created it meanwhile
    // (else this save merges onto theirs); a short one keeps the bytes it
    // has, canWork filling the rest. A file that is there but cannot be
    // read whole raises its I/O error, and a lock another program holds for
    // the whole wait raises ioFileInUse: nothing is written then. A failed save changes
    // nothing here, so the next one merges the same changes.
    Kompetence save(const Kompetence &canWork);

    // How long a save waits for another program's save to end before it
    // tells the user the file is in use. A save holds the lock for one read,
    // one write and one flush: milliseconds on a local disk, a second or two
    // on a slow share. Five seconds leaves room for that, and a user who
    // waits longer under the wait cursor would rather be told.
    static constexpr std::chrono::milliseconds lockWait{5000};
    // How long a refresh waits for a save in progress. It runs as the user
    // selects a worker, so a program hung with the lock must not freeze the
    // window for a save's whole wait; a save that ends normally takes well
    // under this even on a slow share, and a refresh that gives up just
    // leaves the row as it was.
    static constexpr std::chrono::milliseconds refreshWait{1000};

    // What others saved since the load or this run's last save, folded into
    // canWork as a save would merge it, without writing: the cells canWork
    // changed since then keep its values, every other cell takes the file's.
    // Afterwards the file as read counts as loaded, so the next save writes
    // only this run's own changes. A refresh is never worth an error: while
    // the file is missing, short, cannot be read, or another program's save
    // holds the lock for the whole wait, it returns canWork as it is and
    // nothing here changes. After a load refused the file nothing is read
    // either: the save refuses that file too.
    Kompetence obnovit(const Kompetence &canWork);

    // Whether target reaches the file as it is now, by any spelling, link or
    // hard link, in the folder the load bound (before a load, the current
    // directory). While there is no file, whether writing target would
    // create it there: the same folder, the name in any case, or a link
    // that leads to it.
    bool reachedBy(const std::filesystem::path &target) const;

    bool bound() const { return found_ != Found::notLoaded; }

private:
    enum class Found { notLoaded, missing, read, refused };
    // Each turn that finds the file gone and is beaten to creating it
    // merges onto the new file at the next; only a file created and removed
    // again at every turn runs out of them.
    static constexpr int maxCreateRaces = 8;

    // One locked read, merge and write: what it wrote, or nothing when
    // another program created the file first.
    std::optional<Kompetence> saveOnce(const Kompetence &canWork);

    std::optional<platform::Folder> folder_;
    Found found_ = Found::notLoaded;
    // The 441 bytes the file held at the load or the last good save, zero
    // where it held none: this run's changes are where the matrix differs.
    Kompetence nacteno_{};
};

} // namespace kelvor
