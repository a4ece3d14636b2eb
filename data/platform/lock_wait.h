#pragma once

#include <sys/types.h>

#include <chrono>

// Taking an OFD lock (F_OFD_SETLK) on one byte, with a deadline. On a
// local disk the wait is the kernel's own, so a waiter takes the lock the
// moment the holder drops it, instead of missing its turn between polls.
// On a share the client waits for the server where no signal ends the
// wait (cifs), or retries on a timer of its own that grows to seconds
// (NFS): there the lock is asked for again and again, a few times a
// round trip apart.
namespace kelvor::platform {

enum class LockOutcome {
    locked,
    // Another open file held a conflicting lock for the whole wait.
    busy,
    // This file system takes no locks (an NFS mount without a lock manager).
    noLocks,
    // The file was replaced on the server since it was opened (NFS):
    // the name leads to another file now, which is to be opened again.
    replaced,
};

// type is F_RDLCK or F_WRLCK, over the one byte at offset: a lock that
// covers content would keep an SMB server from letting anybody else, this
// process's other descriptors included, read or write it. Where the lock
// is taken, a taker on a share first waits for the one byte at turnstile,
// locked as the lock, so that takers on other machines get their turn.
enum class Turn {
    // At the turnstile only when the lock is taken: one round trip where
    // nobody waits.
    whenTaken,
    // Always: where this lock is all that keeps the takers apart, a taker
    // who just let go must not take it again ahead of those waiting.
    always,
};
LockOutcome lockInTurn(int fd, short type, off_t offset, off_t turnstile, Turn turn,
                       std::chrono::steady_clock::time_point deadline);

} // namespace kelvor::platform
