#include "kvalifikace.h"

#include "ioerror.h"
#include "platform/existing_file.h"
#include "platform/file_identity.h"
#include "platform/save_lock.h"

#include <algorithm>
#include <stdexcept>

namespace kelvor {

namespace {

std::span<std::uint8_t> bytesOf(Kompetence &canWork)
{
    return {reinterpret_cast<std::uint8_t *>(&canWork), sizeof canWork};
}

// What the file holds now, compared by content: time stamps on FAT and SMB
// move in steps of seconds and NFS caches them. The bytes a short file
// lacks are taken from canWork, so the merge keeps this run's matrix there.
// Empty when the file is gone; a file that is there but cannot be read
// whole raises its I/O error, since a save over it would wipe what others
// saved. A link that leads nowhere counts as gone only while this run never
// read a file there: otherwise the file it read is elsewhere now (a share
// not mounted, a target moved), and a new file behind the link would hide it.
std::optional<Kompetence> readForMerge(const platform::Folder &folder, const Kompetence &canWork,
                                       bool linkMayLeadNowhere)
{
    auto opened = platform::ExistingFile::openRead(folder, SouborKvalifikace::jmeno);
    if (!opened.file) {
        if (opened.failure == platform::OpenFailure::missing)
            return std::nullopt;
        if (opened.code == ioFileNotFound && linkMayLeadNowhere)
            return std::nullopt;
        throw EInOutError(opened.code);
    }
    Kompetence naDisku = canWork;
    opened.file->readUpTo(bytesOf(naDisku));
    opened.file->close();
    return naDisku;
}

// The file's first 441 bytes, or nothing while it is not there whole.
std::optional<Kompetence> readWhole(const platform::Folder &folder)
{
    auto opened = platform::ExistingFile::openRead(folder, SouborKvalifikace::jmeno);
    if (!opened.file)
        return std::nullopt;
    Kompetence naDisku{};
    const std::size_t got = opened.file->readUpTo(bytesOf(naDisku));
    opened.file->close();
    if (got < sizeof naDisku)
        return std::nullopt;
    return naDisku;
}

} // namespace

bool SouborKvalifikace::load(Kompetence &canWork)
{
    found_ = Found::refused;
    folder_.reset();
    nacteno_ = {};
    if (auto here = platform::Folder::current())
        folder_.emplace(std::move(*here));
    else
        return false;
    // Another Kelvor's save replaces the file; on Windows the name is
    // briefly missing then. The lock waits for it, as long as a save would.
    const auto lock = platform::SaveLock::take(*folder_, jmeno, lockWait, platform::SaveLock::Use::read);
    auto opened = platform::ExistingFile::openReadWrite(*folder_, jmeno);
    if (!opened.file) {
        // A link that leads nowhere yet: the first save creates its file.
        if (opened.failure == platform::OpenFailure::missing || opened.code == ioFileNotFound)
            found_ = Found::missing;
        return false;
    }
    const std::size_t got = opened.file->readUpTo(bytesOf(canWork));
    opened.file->close();
    found_ = Found::read;
    std::copy_n(bytesOf(canWork).begin(), got, bytesOf(nacteno_).begin());
    if (got < sizeof canWork)
        throw EInOutError(ioReadBeyondEof);
    return true;
}

Kompetence SouborKvalifikace::save(const Kompetence &canWork)
{
    if (!bound())
        throw std::logic_error("the qualification file is saved before it was loaded");
    // The load could not open a file that is there: saving the matrix, which
    // the load never filled, would wipe it.
    if (found_ == Found::refused)
        throw EInOutError(ioAccessDenied);
    // Saving without the lock while another program holds it could lose a
    // change either of them was told is saved; the user saves again later.
    // Where nobody can hold one, the merge alone still keeps all but a save
    // landing in the same moment.
    const auto lock = platform::SaveLock::take(*folder_, jmeno, lockWait);
    if (lock.state() == platform::SaveLock::State::busy)
        throw EInOutError(ioFileInUse);
    const auto naDisku = readForMerge(*folder_, canWork, found_ == Found::missing);
    Kompetence sloucena = naDisku ? sloucit(*naDisku, nacteno_, canWork) : canWork;
    platform::replaceFile(*folder_, jmeno, bytesOf(sloucena));
    nacteno_ = sloucena;
    found_ = Found::read;
    return sloucena;
}

Kompetence SouborKvalifikace::obnovit(const Kompetence &canWork)
{
    if (found_ != Found::read && found_ != Found::missing)
        return canWork;
    // Shared with other readers; a save in progress is waited for, so the
    // read never meets a file written in place halfway.
    const auto lock = platform::SaveLock::take(*folder_, jmeno, refreshWait, platform::SaveLock::Use::read);
    if (lock.state() == platform::SaveLock::State::busy)
        return canWork;
    std::optional<Kompetence> naDisku;
    try {
        naDisku = readWhole(*folder_);
    } catch (const EInOutError &) {
        // The next look tries again; the save reports what it cannot read.
    }
    if (!naDisku)
        return canWork;
    const Kompetence obnovena = sloucit(*naDisku, nacteno_, canWork);
    nacteno_ = *naDisku;
    found_ = Found::read;
    return obnovena;
}

bool SouborKvalifikace::reachedBy(const std::filesystem::path &target) const
{
    const auto here = folder_ ? std::nullopt : platform::Folder::current();
    const platform::Folder *folder = folder_ ? &*folder_ : here ? &*here : nullptr;
    if (!folder)
        return false;
    const auto file = platform::identityOf(*folder, jmeno);
    return file && file == platform::identityOf(target);
}

} // namespace kelvor
