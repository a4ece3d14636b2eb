#pragma once

#include "posix_calls.h"

#include <string>

// The copy a replace fills before it takes the target's place. It is made
// owner-only; unnamed where the file system allows it, so a kill leaves
// nothing behind, otherwise under a short random name nobody can take ahead
// and that fits beside a target of any legal name.
namespace kelvor::platform {

struct TempFile {
    // Holds the copy's lock until it is closed.
    int fd = -1;
    std::string name; // empty while unnamed
};

// In folder. On failure fd is negative and errno says why.
TempFile createTemp(const PosixCalls &sys, int folder);

// Gives a complete unnamed copy a name in folder, so it can be renamed.
void nameTemp(int folder, TempFile &tmp);

// Removes a named copy that will not take the target's place.
void discard(const PosixCalls &sys, int folder, const TempFile &tmp);

// Removes the named copies in folder that saves of this user killed
// between naming a copy and renaming it left behind: only this user's, and
// only those no running save holds (each holds a lock on its copy), or
// where the file system takes no locks, those untouched for a minute.
void removeStaleCopies(const PosixCalls &sys, int folder);

} // namespace kelvor::platform
