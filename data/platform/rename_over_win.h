#pragma once

#include <windows.h>

#include <filesystem>

// The one step that puts a complete copy where the target was: the name
// leads to the old file or to the new one at every moment, also when the
// process is killed in between.
namespace kelvor::platform {

// The copy's handle needs DELETE, WRITE_DAC and FILE_WRITE_ATTRIBUTES
// access. Gives it the target's attributes, the read-only one excepted, and
// as much of its security descriptor (access list, owner, group) as the
// user may set; what the user may not set stays as the folder gave it.
void takeOverLooks(HANDLE copy, const std::filesystem::path &target, DWORD attributes);

// Renames the copy over target. Returns 0 or the system's error.
DWORD renameOver(HANDLE copy, const std::filesystem::path &target);

} // namespace kelvor::platform
