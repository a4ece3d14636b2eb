#include "lock_wait.h"
#include "posix_steps.h"

#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <random>
#include <thread>

namespace kelvor::platform {

using Clock = std::chrono::steady_clock;

namespace {

void interruptOnly(int) {}

timespec asTimespec(std::chrono::nanoseconds ns)
{
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(ns);
    return {static_cast<time_t>(seconds.count()), static_cast<long>((ns - seconds).count())};
}

// Interrupts this thread's blocked wait at the deadline with a signal whose
// handler does nothing and does not restart the call. It fires again every
// few milliseconds after that, in case the first one came just before the
// wait began. Signals go to this thread only; the handler is the
// process's, so it is put back as it was.
class Alarm {
public:
    explicit Alarm(Clock::time_point deadline) : signal_(SIGRTMIN + 3)
    {
        struct sigaction action {};
        action.sa_handler = interruptOnly;
        sigemptyset(&action.sa_mask);
        ::sigaction(signal_, &action, &previous_);
        sigevent event{};
        event.sigev_notify = SIGEV_THREAD_ID;
        event.sigev_signo = signal_;
        event._sigev_un._tid = ::gettid();
        armed_ = ::timer_create(CLOCK_MONOTONIC, &event, &timer_) == 0;
        // steady_clock is CLOCK_MONOTONIC on Linux.
        const itimerspec when{asTimespec(std::chrono::milliseconds(5)),
                              asTimespec(deadline.time_since_epoch())};
        if (armed_ && ::timer_settime(timer_, TIMER_ABSTIME, &when, nullptr) != 0) {
            ::timer_delete(timer_);
            armed_ = false;
        }
    }
    Alarm(const Alarm &) = delete;
    Alarm &operator=(const Alarm &) = delete;
    ~Alarm()
    {
        // A signal already sent is delivered on the way back from this call,
        // while the handler is still in place.
        if (armed_)
            ::timer_delete(timer_);
        ::sigaction(signal_, &previous_, nullptr);
    }
    bool armed() const { return armed_; }

private:
    int signal_;
    struct sigaction previous_ {};
    timer_t timer_{};
    bool armed_ = false;
};

// EAGAIN or EACCES: somebody else holds it.
bool heldElsewhere(int err)
{
    return err == EAGAIN || err == EACCES;
}

// Only a file system that takes no locks at all lets a save go on without
// this one; any other failure (a share's I/O error) counts as a lock
// somebody holds, so nothing is written beside it.
LockOutcome failedBecause(int err)
{
    if (err == ESTALE)
        return LockOutcome::replaced;
    if (err == ENOLCK || err == EOPNOTSUPP || err == ENOSYS || err == EINVAL)
        return LockOutcome::noLocks;
    return LockOutcome::busy;
}

int trySetLock(int fd, struct flock &range)
{
    int result;
    while ((result = ::fcntl(fd, F_OFD_SETLK, &range)) != 0 && errno == EINTR) {
    }
    return result;
}

LockOutcome waitInQueue(int fd, struct flock &range, Clock::time_point deadline)
{
    const Alarm alarm(deadline);
    if (!alarm.armed())
        return LockOutcome::busy;
    while (::fcntl(fd, F_OFD_SETLKW, &range) != 0) {
        if (errno != EINTR)
            return failedBecause(errno);
        if (Clock::now() >= deadline)
            return LockOutcome::busy;
    }
    return LockOutcome::locked;
}

// The pace grows only to a short cap, jittered: a waiter who came first
// asks as often as those who came later, and a save of a few round trips
// is followed by the next almost at once.
LockOutcome poll(int fd, struct flock &range, Clock::time_point deadline)
{
    thread_local std::minstd_rand jitter{std::random_device{}()};
    auto pause = std::chrono::milliseconds(2);
    for (;;) {
        const auto now = Clock::now();
        if (now >= deadline)
            return LockOutcome::busy;
        std::uniform_int_distribution<long> spread(pause.count() / 2, pause.count());
        std::this_thread::sleep_for(
            std::min<Clock::duration>(std::chrono::milliseconds(spread(jitter)), deadline - now));
        if (trySetLock(fd, range) == 0)
            return LockOutcome::locked;
        if (!heldElsewhere(errno))
            return failedBecause(errno);
        pause = std::min(pause * 2, std::chrono::milliseconds(20));
    }
}

struct flock oneByte(short type, off_t offset)
{
    struct flock range {};
    range.l_type = type;
    range.l_whence = SEEK_SET;
    range.l_start = offset;
    range.l_len = 1;
    return range;
}

// Asked for at once, then at the pace of the polls.
LockOutcome pollFor(int fd, short type, off_t offset, Clock::time_point deadline)
{
    struct flock range = oneByte(type, offset);
    if (trySetLock(fd, range) == 0)
        return LockOutcome::locked;
    if (!heldElsewhere(errno))
        return failedBecause(errno);
    return poll(fd, range, deadline);
}

} // namespace

// Polls are no queue: a holder that saves again at once asks again before
// a waiter on another machine does, every time. So on a share a taker who
// finds the lock taken first holds the turnstile, as it wants the lock
// (alone, or shared with other readers), and lets go of it once it has the
// lock; a taker that would not share the lock with it waits at the
// turnstile until it is through. Where nobody waits, the lock costs one
// round trip, as before.
LockOutcome lockInTurn(int fd, short type, off_t offset, off_t turnstile, Turn turn, Clock::time_point deadline)
{
    struct flock range = oneByte(type, offset);
    // What the file system is costs a request of its own on a share, so it
    // is asked only by a taker who finds the lock taken or must queue.
    if (turn == Turn::whenTaken || shareOf(fd) == Share::none) {
        if (trySetLock(fd, range) == 0)
            return LockOutcome::locked;
        if (!heldElsewhere(errno))
            return failedBecause(errno);
        if (Clock::now() >= deadline)
            return LockOutcome::busy;
        if (shareOf(fd) == Share::none)
            return waitInQueue(fd, range, deadline);
    }
    const LockOutcome inTurn = pollFor(fd, type, turnstile, deadline);
    if (inTurn != LockOutcome::locked && inTurn != LockOutcome::noLocks)
        return inTurn;
    const LockOutcome outcome = pollFor(fd, type, offset, deadline);
    struct flock done = oneByte(F_UNLCK, turnstile);
    if (inTurn == LockOutcome::locked)
        trySetLock(fd, done);
    return outcome;
}

} // namespace kelvor::platform
