#include "lock_wait.h"

#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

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

} // namespace

LockOutcome lockUntil(int fd, short type, Clock::time_point deadline)
{
    struct flock whole {};
    whole.l_type = type;
    whole.l_whence = SEEK_SET;
    int result;
    while ((result = ::fcntl(fd, F_OFD_SETLK, &whole)) != 0 && errno == EINTR) {
    }
    if (result == 0)
        return LockOutcome::locked;
    if (!heldElsewhere(errno))
        return LockOutcome::noLocks;
    if (Clock::now() >= deadline)
        return LockOutcome::busy;
    const Alarm alarm(deadline);
    if (!alarm.armed())
        return LockOutcome::busy;
    while (::fcntl(fd, F_OFD_SETLKW, &whole) != 0) {
        if (errno != EINTR)
            return heldElsewhere(errno) ? LockOutcome::busy : LockOutcome::noLocks;
        if (Clock::now() >= deadline)
            return LockOutcome::busy;
    }
    return LockOutcome::locked;
}

} // namespace kelvor::platform
