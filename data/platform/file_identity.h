#pragma once

#include "../replace_file.h"

#include <cstdint>
#include <filesystem>
#include <optional>

// Which file a name reaches, whatever the spelling, link or hard link that
// leads there: the volume and the file's number on it.
namespace kelvor::platform {

struct FileIdentity {
    std::uint64_t volume;
    std::uint64_t index;
    bool operator==(const FileIdentity &) const = default;
};

// Links are followed. Empty when nothing is there or the system will not
// say (no permission to pass a folder on the way, a device).
std::optional<FileIdentity> identityOf(const Folder &folder, const std::filesystem::path &name);
std::optional<FileIdentity> identityOf(const std::filesystem::path &path);

// Whether writing target would make or replace the entry name in folder,
// whether or not anything is there yet: the same folder by any path, the
// same name as the system compares names, or a link that leads there.
bool leadsToEntry(const Folder &folder, const std::filesystem::path &name, const std::filesystem::path &target);

} // namespace kelvor::platform
