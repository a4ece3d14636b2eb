#pragma once

#include "rename_over_win.h"

#include <cstdint>
#include <filesystem>
#include <span>

// The replace of a file this process holds open itself, as the save holds
// the data file it locked.
namespace kelvor::platform {

// replaceFile's replace, asking closeOwn before a rename that needs the
// target closed; where it keeps its handles, the bytes are written in place.
void replaceFile(const std::filesystem::path &target, std::span<const std::uint8_t> bytes,
                 const CloseOwnHandles &closeOwn);

} // namespace kelvor::platform
