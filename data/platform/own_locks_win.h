#pragma once

#include "file_identity.h"

#include <windows.h>

#include <cstdint>

// The data-file locks this process holds. Where the system has no rename
// that replaces an open file (Wine, older Windows, FAT, SMB), the save's own
// lock would stop its own replace: the replace lets go of it just before.
namespace kelvor::platform {

// Takes over a locked handle; the token stands for it until forgotten.
std::intptr_t keepLocked(HANDLE file);
// Closes the handle unless the replace closed it already.
void forgetLock(std::intptr_t token);
// Closes this process's locked handles on that file.
void dropLocksOn(const FileIdentity &file);

} // namespace kelvor::platform
