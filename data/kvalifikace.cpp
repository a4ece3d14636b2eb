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

std::span<const std::uint8_t> bytesOf(const Kompetence &canWork)
{
    return {reinterpret_cast<const std::uint8_t *>(&canWork), sizeof canWork};
}

// What a save finds under the data file's name.
struct OnDisk {
    enum class Kind { file, none, linkToNothing } kind;
    Kompetence bytes{};
};

// What the file holds now, compared by content: time stamps on FAT and SMB
// move in steps of seconds and NFS caches them. The bytes a short file
// lacks are taken from canWork, so the merge keeps this run's matrix there.
// A file that is there but cannot be read whole raises its I/O error, since
// a save over it would wipe what others saved. A link that leads nowhere
// counts as gone only while this run never read a file there: otherwise
// the file it read is elsewhere now (a share not mounted, a target moved),
// and a new file behind the link would hide it.
OnDisk readForMerge(const platform::Folder &folder, const platform::SaveLock &lock, const Kompetence &canWork,
                    bool linkMayLeadNowhere)
{
    OnDisk held{OnDisk::Kind::file, canWork};
    if (lock.read(bytesOf(held.bytes)))
        return held;
    auto opened = platform::ExistingFile::openRead(folder, SouborKvalifikace::jmeno);
    if (!opened.file) {
        if (opened.failure == platform::OpenFailure::missing)
            return {OnDisk::Kind::none};
        if (opened.code == ioFileNotFound && linkMayLeadNowhere)
            return {OnDisk::Kind::linkToNothing};
        throw EInOutError(opened.code);
    }
    OnDisk naDisku{OnDisk::Kind::file, canWork};
    opened.file->readUpTo(bytesOf(naDisku.bytes));
    opened.file->close();
    return naDisku;
}

// A user who may read the file but not change it still sees it; the save
// then fails as the system refuses the write.
platform::ExistingFile::Opened openForLoad(const platform::Folder &folder)
{
    auto opened = platform::ExistingFile::openReadWrite(folder, SouborKvalifikace::jmeno);
    if (opened.file || opened.failure == platform::OpenFailure::missing || opened.code == ioFileNotFound)
        return opened;
    auto readOnly = platform::ExistingFile::openRead(folder, SouborKvalifikace::jmeno);
    return readOnly.file ? std::move(readOnly) : std::move(opened);
}

// The file's first 441 bytes, or nothing while it is not there whole.
std::optional<Kompetence> readWhole(const platform::Folder &folder, const platform::SaveLock &lock)
{
    Kompetence naDisku{};
    std::optional<std::size_t> got = lock.read(bytesOf(naDisku));
    if (!got) {
        auto opened = platform::ExistingFile::openRead(folder, SouborKvalifikace::jmeno);
        if (!opened.file)
            return std::nullopt;
        got = opened.file->readUpTo(bytesOf(naDisku));
        opened.file->close();
    }
    if (*got < sizeof naDisku)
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
    std::optional<std::size_t> got = lock.read(bytesOf(canWork));
    if (!got) {
        auto opened = openForLoad(*folder_);
        if (!opened.file) {
            // A link that leads nowhere yet: the first save creates its file.
            if (opened.failure == platform::OpenFailure::missing || opened.code == ioFileNotFound)
                found_ = Found::missing;
            return false;
        }
        got = opened.file->readUpTo(bytesOf(canWork));
        opened.file->close();
    }
    found_ = Found::read;
    std::copy_n(bytesOf(canWork).begin(), *got, bytesOf(nacteno_).begin());
    if (*got < sizeof canWork)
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
    for (int attempt = 0; attempt < maxCreateRaces; ++attempt)
        if (const auto sloucena = saveOnce(canWork)) {
            nacteno_ = *sloucena;
            found_ = Found::read;
            return *sloucena;
        }
    // The file appeared, or vanished again, at every turn.
    throw EInOutError(ioFileInUse);
}

// Saving without the lock while another program holds it could lose a
// change either of them was told is saved; the user saves again later.
// Where nobody can hold one, the merge alone still keeps all but a save
// landing in the same moment; a file that is not there yet is created only
// where nobody created it meanwhile, or else merged onto at the next turn.
std::optional<Kompetence> SouborKvalifikace::saveOnce(const Kompetence &canWork)
{
    auto lock = platform::SaveLock::take(*folder_, jmeno, lockWait);
    if (lock.state() == platform::SaveLock::State::busy)
        throw EInOutError(ioFileInUse);
    const OnDisk naDisku = readForMerge(*folder_, lock, canWork, found_ == Found::missing);
    // Created since the lock was taken: its creator may still be saving
    // onto it, and this save must queue on its lock.
    if (naDisku.kind == OnDisk::Kind::file && lock.missedDataFile())
        return std::nullopt;
    if (naDisku.kind == OnDisk::Kind::none) {
        if (!platform::createFile(*folder_, jmeno, bytesOf(canWork)))
            return std::nullopt;
        return canWork;
    }
    const Kompetence sloucena =
        naDisku.kind == OnDisk::Kind::file ? sloucit(naDisku.bytes, nacteno_, canWork) : canWork;
    lock.replace(*folder_, jmeno, bytesOf(sloucena));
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
        naDisku = readWhole(*folder_, lock);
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
    return (file && file == platform::identityOf(target)) || platform::leadsToEntry(*folder, jmeno, target);
}

} // namespace kelvor
