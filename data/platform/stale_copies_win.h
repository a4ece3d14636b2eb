#pragma once

#include <filesystem>

// The copies a save killed half-way leaves beside its target
// (".name.<process>-<n>.tmp", and ".bak" from earlier versions). Nobody
// else removes them, so the next save of the same user does.
namespace kelvor::platform {

// Only this user's, and only those untouched for a minute: a copy of a
// save still running elsewhere is never older than that.
void removeStaleCopies(const std::filesystem::path &target);

} // namespace kelvor::platform
