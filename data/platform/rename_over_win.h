#pragma once

#include <windows.h>

#include <filesystem>
#include <functional>

// The one step that puts a complete copy where the target was: the name
// leads to the old file or to the new one at every moment, also when the
// process is killed in between.
namespace kelvor::platform {

// The copy's handle needs DELETE, WRITE_DAC and FILE_WRITE_ATTRIBUTES
// access. Gives it the target's attributes, the read-only one excepted, and
// as much of its security descriptor (access list, owner, group) as the
// user may set; what the user may not set stays as the folder gave it.
void takeOverLooks(HANDLE copy, const std::filesystem::path &target, DWORD attributes);

// Asked just before a rename that needs the target closed (the classic one,
// where the system has no rename that replaces an open file): closes this
// process's own handles on the target and says true, or says false to keep
// them open, and the rename is not tried.
using CloseOwnHandles = std::function<bool()>;

// Renames the copy over target. Returns 0 or the system's error; a rename
// not tried gives ERROR_SHARING_VIOLATION, as another program's handle would.
DWORD renameOver(HANDLE copy, const std::filesystem::path &target, const CloseOwnHandles &closeOwn);

} // namespace kelvor::platform
