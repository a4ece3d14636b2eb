#include "kvalifikace.h"

#include "ioerror.h"
#include "platform/file_identity.h"
#include "platform/soubor.h"

#include <stdexcept>

namespace kelvor {

namespace {

std::span<std::uint8_t> bytesOf(Kompetence &canWork)
{
    return {reinterpret_cast<std::uint8_t *>(&canWork), sizeof canWork};
}

} // namespace

bool KvalifikaceFile::load(Kompetence &canWork)
{
    found_ = Found::refused;
    folder_.reset();
    if (auto here = platform::Folder::current())
        folder_.emplace(std::move(*here));
    else
        return false;
    auto opened = platform::ExistingFile::openReadWrite(*folder_, jmeno);
    if (!opened.file) {
        if (opened.failure == platform::OpenFailure::missing)
            found_ = Found::missing;
        return false;
    }
    const std::size_t got = opened.file->readUpTo(bytesOf(canWork));
    opened.file->close();
    found_ = Found::read;
    if (got < sizeof canWork)
        throw EInOutError(ioReadBeyondEof);
    return true;
}

void KvalifikaceFile::save(const Kompetence &canWork) const
{
    if (!bound())
        throw std::logic_error("the qualification file is saved before it was loaded");
    // The load could not open a file that is there: saving the matrix, which
    // the load never filled, would wipe it.
    if (found_ == Found::refused)
        throw EInOutError(ioAccessDenied);
    const auto *bytes = reinterpret_cast<const std::uint8_t *>(&canWork);
    platform::replaceFile(*folder_, jmeno, {bytes, sizeof canWork});
}

bool KvalifikaceFile::reachedBy(const std::filesystem::path &target) const
{
    const auto here = folder_ ? std::nullopt : platform::Folder::current();
    const platform::Folder *folder = folder_ ? &*folder_ : here ? &*here : nullptr;
    if (!folder)
        return false;
    const auto file = platform::identityOf(*folder, jmeno);
    return file && file == platform::identityOf(target);
}

} // namespace kelvor
