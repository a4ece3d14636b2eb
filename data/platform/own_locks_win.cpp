/*
 * Keeps a mutex-guarded list of locked handles, so a replace can close those on one file while
 * their owners still hold tokens.
 */
#include "own_locks_win.h"

#include "file_identity_win.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace kelvor::platform {

namespace {

// Heap cells, so a token stays unique after its handle's number is reused.
struct Held {
    HANDLE file;
};

std::mutex guard;
std::vector<Held *> held;

} // namespace

std::intptr_t keepLocked(HANDLE file)
{
    const std::lock_guard lock(guard);
    held.push_back(new Held{file});
    return reinterpret_cast<std::intptr_t>(held.back());
}

void forgetLock(std::intptr_t token)
{
    auto *cell = reinterpret_cast<Held *>(token);
    {
        const std::lock_guard lock(guard);
        held.erase(std::find(held.begin(), held.end(), cell));
    }
    // Off the list, the cell is out of dropLocksOn's reach, so this needs no mutex.
    if (cell->file != INVALID_HANDLE_VALUE)
        CloseHandle(cell->file);
    delete cell;
}

void dropLocksOn(const FileIdentity &file)
{
    const std::lock_guard lock(guard);
    for (Held *cell : held)
        if (cell->file != INVALID_HANDLE_VALUE && identityOf(cell->file) == file) {
            CloseHandle(cell->file);
            // The cell stays listed for its token's owner; this mark keeps forgetLock from closing
            // the handle again.
            cell->file = INVALID_HANDLE_VALUE;
        }
}

} // namespace kelvor::platform
