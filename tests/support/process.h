#pragma once

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;
#endif

namespace kelvor::testing_support {

// This test program started once more as a process of its own, with a role
// given on its command line: on Windows (and under Wine) as on Linux. On
// Linux it may run under a wrapper such as strace, which is given the
// program's path and the role after its own arguments.
class Process {
public:
    explicit Process(const std::vector<std::string> &args, const std::vector<std::string> &wrapper = {})
    {
#ifdef _WIN32
        (void)wrapper; // no wrappers there
        wchar_t self[MAX_PATH];
        GetModuleFileNameW(nullptr, self, MAX_PATH);
        std::wstring line = L"\"" + std::wstring(self) + L"\"";
        for (const std::string &arg : args)
            line += L" \"" + std::wstring(arg.begin(), arg.end()) + L"\"";
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION info{};
        // Wine's server, busy with many starts at once, now and then turns
        // one down ("internal error"); a moment later it goes through.
        BOOL started = FALSE;
        for (int attempt = 0; attempt < 5 && !started; ++attempt) {
            if (attempt > 0)
                Sleep(200);
            started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info);
        }
        if (!started)
            throw std::system_error(static_cast<int>(GetLastError()), std::system_category(), "CreateProcessW");
        CloseHandle(info.hThread);
        process_ = info.hProcess;
#else
        std::vector<std::string> argv = wrapper;
        argv.push_back(wrapper.empty() ? "/proc/self/exe" : std::filesystem::read_symlink("/proc/self/exe").string());
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char *> pointers;
        for (std::string &arg : argv)
            pointers.push_back(arg.data());
        pointers.push_back(nullptr);
        const int err = ::posix_spawnp(&pid_, pointers.front(), nullptr, nullptr, pointers.data(), environ);
        if (err != 0)
            throw std::system_error(err, std::generic_category(), "posix_spawn");
#endif
    }
    Process(const Process &) = delete;
    Process &operator=(const Process &) = delete;
    ~Process()
    {
        if (running_) {
            kill();
            wait();
        }
    }

    // Ends it at once, as a crash or kill -9 would: nothing of its own runs.
    void kill()
    {
#ifdef _WIN32
        TerminateProcess(process_, 137);
#else
        ::kill(pid_, SIGKILL);
#endif
    }

    // The exit code, or -1 when the process did not end by itself.
    int wait()
    {
        running_ = false;
#ifdef _WIN32
        WaitForSingleObject(process_, INFINITE);
        DWORD code = 0;
        GetExitCodeProcess(process_, &code);
        CloseHandle(process_);
        return code == 137 ? -1 : static_cast<int>(code);
#else
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0)
            if (errno != EINTR)
                return -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
    }

private:
#ifdef _WIN32
    HANDLE process_ = nullptr;
#else
    pid_t pid_ = -1;
#endif
    bool running_ = true;
};

} // namespace kelvor::testing_support
