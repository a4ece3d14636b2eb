#pragma once

#include "file_identity.h"

#include <windows.h>

namespace kelvor::platform {

// The file an open handle is on. Empty for anything but a disk file.
std::optional<FileIdentity> identityOf(HANDLE file);

} // namespace kelvor::platform
