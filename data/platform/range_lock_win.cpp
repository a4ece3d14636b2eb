#include "range_lock_win.h"

#include <atomic>
#include <memory>

// Wine has no overlapped wait for a lock (it never completes), so the wait
// is a blocking LockFileEx on a thread of its own, which the caller waits
// for as long as the deadline allows. Who owns the handle after a wait that
// ran out is settled by one atomic step: either the caller sees the lock
// taken, or the waiter learns it was left and gives back whatever it gets.
namespace kelvor::platform {

namespace {

enum WaitState : int { waiting, locked, refused, abandoned };

OVERLAPPED at(std::uint64_t offset)
{
    OVERLAPPED where{};
    where.Offset = static_cast<DWORD>(offset);
    where.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return where;
}

bool lockByte(HANDLE file, std::uint64_t offset, DWORD flags)
{
    OVERLAPPED where = at(offset);
    return LockFileEx(file, flags, 0, 1, 0, &where);
}

struct Waiter {
    Waiter(HANDLE file, std::uint64_t offset, DWORD flags) : file(file), offset(offset), flags(flags) {}
    Waiter(const Waiter &) = delete;
    Waiter &operator=(const Waiter &) = delete;
    ~Waiter() { CloseHandle(answered); }

    HANDLE file;
    std::uint64_t offset;
    DWORD flags;
    HANDLE answered = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::atomic<int> state{waiting};
};

DWORD WINAPI waitInSystem(void *param)
{
    const std::unique_ptr<std::shared_ptr<Waiter>> owned(static_cast<std::shared_ptr<Waiter> *>(param));
    Waiter &waiter = **owned;
    const bool ok = lockByte(waiter.file, waiter.offset, waiter.flags);
    int expected = waiting;
    if (waiter.state.compare_exchange_strong(expected, ok ? locked : refused)) {
        SetEvent(waiter.answered);
        return 0;
    }
    // Nobody waits for this answer any more: a lock that came too late is
    // given back at once, not when the system gets round to the close.
    if (ok) {
        OVERLAPPED where = at(waiter.offset);
        UnlockFileEx(waiter.file, 0, 1, 0, &where);
    }
    CloseHandle(waiter.file);
    return 0;
}

DWORD millisecondsUntil(std::chrono::steady_clock::time_point deadline)
{
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return left.count() > 0 ? static_cast<DWORD>(left.count()) : 0;
}

RangeLock waitOnThread(HANDLE file, std::uint64_t offset, DWORD flags,
                       std::chrono::steady_clock::time_point deadline)
{
    auto waiter = std::make_shared<Waiter>(file, offset, flags);
    auto forThread = std::make_unique<std::shared_ptr<Waiter>>(waiter);
    const HANDLE thread =
        waiter->answered ? CreateThread(nullptr, 0, waitInSystem, forThread.get(), 0, nullptr) : nullptr;
    if (!thread) {
        CloseHandle(file);
        return RangeLock::failed;
    }
    forThread.release();
    CloseHandle(thread);
    WaitForSingleObject(waiter->answered, millisecondsUntil(deadline));
    int expected = waiting;
    if (waiter->state.compare_exchange_strong(expected, abandoned))
        return RangeLock::busy;
    if (expected == locked)
        return RangeLock::taken;
    CloseHandle(file);
    return RangeLock::failed;
}

} // namespace

RangeLock lockRange(HANDLE file, std::uint64_t offset, bool exclusive,
                    std::chrono::steady_clock::time_point deadline)
{
    const DWORD flags = exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0;
    if (lockByte(file, offset, flags | LOCKFILE_FAIL_IMMEDIATELY))
        return RangeLock::taken;
    const DWORD error = GetLastError();
    if (error == ERROR_LOCK_VIOLATION && std::chrono::steady_clock::now() < deadline)
        return waitOnThread(file, offset, flags, deadline);
    CloseHandle(file);
    return error == ERROR_LOCK_VIOLATION ? RangeLock::busy : RangeLock::failed;
}

} // namespace kelvor::platform
