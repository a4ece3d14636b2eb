/*
 * Carries one value from a forked child to its parent through a pipe. The child runs the body,
 * writes the raw bytes of its result and leaves by _exit. The parent reads until it has them all
 * or the pipe ends, then reaps the child, and throws unless the child exited with 0 and the value
 * came whole.
 */
#pragma once

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>
#include <system_error>
#include <type_traits>

namespace kelvor::testing_support {

namespace detail {

// write may take only part of the data, so the loop advances by what it took. A failure ends the
// calling process with status 71.
inline void writeFully(int fd, const void *data, std::size_t size)
{
    const auto *p = static_cast<const char *>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            ::_exit(71);
        p += n;
        size -= static_cast<std::size_t>(n);
    }
}

// Returns less than size when the pipe closes early: 0 if the child died before writing.
inline std::size_t readFully(int fd, void *data, std::size_t size)
{
    auto *p = static_cast<char *>(data);
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = ::read(fd, p + got, size - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    return got;
}

inline int waitFor(pid_t pid)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            throw std::system_error(errno, std::generic_category(), "waitpid");
    return status;
}

inline std::string describe(int status)
{
    if (WIFSIGNALED(status))
        return "killed by signal " + std::to_string(WTERMSIG(status));
    return "exit status " + std::to_string(WEXITSTATUS(status));
}

} // namespace detail

// Runs body in a forked child and brings back the plain struct it returns.
// Limits, identities, signal dispositions and mounts changed in the child
// never reach the test process; the parent makes the assertions.
template <class Result, class Body>
Result inChild(Body body)
{
    // The bytes cross between processes, so a std::string member would arrive pointing into the
    // child's memory.
    static_assert(std::is_trivially_copyable_v<Result>);
    int fds[2];
    if (::pipe(fds) != 0)
        throw std::system_error(errno, std::generic_category(), "pipe");
    // Output still buffered at the fork would be copied into the child and could appear twice.
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0)
        throw std::system_error(errno, std::generic_category(), "fork");
    if (pid == 0) {
        ::close(fds[0]);
        try {
            const Result result = body();
            detail::writeFully(fds[1], &result, sizeof result);
        } catch (const std::exception &e) {
            std::fprintf(stderr, "child failed: %s\n", e.what());
            ::_exit(70);
        }
        // No atexit handlers or test framework teardown in the child.
        ::_exit(0);
    }
    ::close(fds[1]);
    Result result{};
    // Read before waiting: a result larger than the pipe's buffer would leave the child blocked in
    // write and the parent in waitpid.
    const std::size_t got = detail::readFully(fds[0], &result, sizeof result);
    ::close(fds[0]);
    const int status = detail::waitFor(pid);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || got != sizeof result)
        throw std::runtime_error("the child process ended badly: " + detail::describe(status));
    return result;
}

} // namespace kelvor::testing_support
