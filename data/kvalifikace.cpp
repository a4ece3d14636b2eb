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
// move in steps of seconds and NFS caches them. Empty unless all 441 bytes
// can be read.
std::optional<Kompetence> readWhole(const platform::Folder &folder)
{
    auto opened = platform::ExistingFile::openRead(folder, SouborKvalifikace::jmeno);
    if (!opened.file)
        return std::nullopt;
    Kompetence naDisku;
    try {
        if (opened.file->readUpTo(bytesOf(naDisku)) < sizeof naDisku)
            return std::nullopt;
        opened.file->close();
    } catch (const EInOutError &) {
        return std::nullopt;
    }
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
    const auto lock = platform::SaveLock::take(*folder_, jmeno, lockWait, false);
    auto opened = platform::ExistingFile::openReadWrite(*folder_, jmeno);
    if (!opened.file) {
        if (opened.failure == platform::OpenFailure::missing)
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
    // Busy or unavailable, the save goes on: the merge alone keeps all but
    // a save that lands in the same moment.
    const auto lock = platform::SaveLock::take(*folder_, jmeno, lockWait);
    const auto naDisku = readWhole(*folder_);
    Kompetence sloucena = naDisku ? sloucit(*naDisku, nacteno_, canWork) : canWork;
    platform::replaceFile(*folder_, jmeno, bytesOf(sloucena));
    nacteno_ = sloucena;
    return sloucena;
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
