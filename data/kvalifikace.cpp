#include "kvalifikace.h"

#include "ioerror.h"
#include "platform/soubor.h"

#include <stdexcept>
#include <system_error>

namespace kelvor {

namespace {

std::span<std::uint8_t> bytesOf(Kompetence &canWork)
{
    return {reinterpret_cast<std::uint8_t *>(&canWork), sizeof canWork};
}

std::filesystem::path inCurrentDirectory(std::string_view name)
{
    std::error_code error;
    const auto dir = std::filesystem::current_path(error);
    // A current directory that was removed still works by the bare name.
    return error ? std::filesystem::path(name) : dir / name;
}

} // namespace

bool KvalifikaceFile::load(Kompetence &canWork)
{
    path_ = inCurrentDirectory(jmeno);
    auto file = platform::ExistingFile::openReadWrite(path_);
    if (!file)
        return false;
    const std::size_t got = file->readUpTo(bytesOf(canWork));
    file->close();
    if (got < sizeof canWork)
        throw EInOutError(ioReadBeyondEof);
    return true;
}

void KvalifikaceFile::save(const Kompetence &canWork) const
{
    if (!bound())
        throw std::logic_error("the qualification file is saved before it was loaded");
    platform::replaceFile(path_, {reinterpret_cast<const std::uint8_t *>(&canWork), sizeof canWork});
}

} // namespace kelvor
