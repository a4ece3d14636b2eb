// Starts the Windows variants in turn and sees from outside when each is
// up: its main thread idle (WaitForInputIdle: the window created, shown,
// painted, every posted message handled) and kvalifikace.hid read (its
// access time, set far back before the start, stamped anew by the read).
// Nothing is added to the programs. Then reads the process's peak working
// set and the processor time it has used, and closes its window.
// Usage: bench_launch_win32 RUNS FOLDER NAME=EXE...
// Prints one "name milliseconds peak-KiB cpu-milliseconds" line per counted
// run; for programs built with stage stamps (ui/win32/stage_stamp.h) also
// "stage name label milliseconds" lines, each since CreateProcess. Rounds run
// every variant once, the first of the round moving each time; the first
// three rounds are not counted.
#include <windows.h>

#include <psapi.h>
#include <winternl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Variant {
    std::wstring name;
    std::wstring exe;
};

const wchar_t fileName[] = L"kvalifikace.hid";
constexpr DWORD timeoutMs = 20000;
constexpr NTSTATUS infoLengthMismatch = static_cast<NTSTATUS>(0xC0000004); // STATUS_INFO_LENGTH_MISMATCH

// Far back, so that a read of the file (under relatime too) sets it anew.
constexpr FILETIME longAgo{0xd5d71680, 0x019db1de}; // 1970-01-01 00:00:01

bool setAccessLongAgo(const std::wstring &file)
{
    const HANDLE h = CreateFileW(file.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    const BOOL ok = SetFileTime(h, nullptr, &longAgo, nullptr);
    CloseHandle(h);
    return ok != FALSE;
}

bool wasRead(const std::wstring &file)
{
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(file.c_str(), GetFileExInfoStandard, &data))
        return false;
    return data.ftLastAccessTime.dwHighDateTime != longAgo.dwHighDateTime
           || data.ftLastAccessTime.dwLowDateTime != longAgo.dwLowDateTime;
}

struct Windows {
    DWORD pid;
    std::vector<HWND> found;
};

BOOL CALLBACK collect(HWND hwnd, LPARAM param)
{
    auto *windows = reinterpret_cast<Windows *>(param);
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    if (pid == windows->pid && IsWindowVisible(hwnd))
        windows->found.push_back(hwnd);
    return TRUE;
}

std::vector<HWND> visibleWindowsOf(DWORD pid)
{
    Windows windows{pid, {}};
    EnumWindows(collect, reinterpret_cast<LPARAM>(&windows));
    return windows.found;
}

double msBetween(LONGLONG start, LONGLONG end)
{
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return 1000.0 * static_cast<double>(end - start) / static_cast<double>(frequency.QuadPart);
}

LONGLONG ticksNow()
{
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now.QuadPart;
}

double msSince(LONGLONG start)
{
    return msBetween(start, ticksNow());
}

// Where a program with stage stamps writes them at its exit.
std::wstring stagesFile()
{
    wchar_t folder[MAX_PATH];
    const DWORD length = GetTempPathW(MAX_PATH, folder);
    return std::wstring(folder, length < MAX_PATH ? length : 0) + L"kelvor-stages.txt";
}

// The program's stamps between the launcher's own: started, idle and up.
void printStages(const Variant &variant, LONGLONG start, LONGLONG started, LONGLONG idle, LONGLONG up)
{
    const std::wstring path = stagesFile();
    std::FILE *in = _wfopen(path.c_str(), L"r");
    if (!in)
        return;
    const auto print = [&](const char *label, LONGLONG ticks) {
        std::printf("stage %ls %s %.3f\n", variant.name.c_str(), label, msBetween(start, ticks));
    };
    print("started", started);
    char label[64];
    long long ticks = 0;
    while (std::fscanf(in, "%63s %lld", label, &ticks) == 2)
        print(label, ticks);
    std::fclose(in);
    DeleteFileW(path.c_str());
    print("idle", idle);
    print("up", up);
}

// User and kernel time of a process so far. GetProcessTimes of another
// process answers with the caller's own times under Wine 8; the system's
// process list has the process's own (under Wine from Linux, in 10 ms ticks).
bool cpuMsOf(DWORD pid, double &ms)
{
    std::vector<unsigned char> list(1 << 16);
    ULONG needed = 0;
    NTSTATUS status;
    while ((status = NtQuerySystemInformation(SystemProcessInformation, list.data(), static_cast<ULONG>(list.size()),
                                              &needed))
           == infoLengthMismatch)
        list.resize(std::max<std::size_t>(needed, list.size() * 2));
    for (std::size_t at = 0; status >= 0;) {
        const auto *process = reinterpret_cast<const SYSTEM_PROCESS_INFORMATION *>(list.data() + at);
        if (reinterpret_cast<ULONG_PTR>(process->UniqueProcessId) == pid) {
            ms = static_cast<double>(process->UserTime.QuadPart + process->KernelTime.QuadPart) / 1e4;
            return true;
        }
        if (process->NextEntryOffset == 0)
            break;
        at += process->NextEntryOffset;
    }
    return false;
}

[[noreturn]] void fail(const Variant &variant, const char *what)
{
    std::fprintf(stderr, "%ls: %s (error %lu)\n", variant.name.c_str(), what, GetLastError());
    std::exit(1);
}

void closeAndWait(const PROCESS_INFORMATION &process)
{
    for (const HWND hwnd : visibleWindowsOf(process.dwProcessId))
        PostMessageW(hwnd, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(process.hProcess, timeoutMs) != WAIT_OBJECT_0)
        TerminateProcess(process.hProcess, 1);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
}

void run(const Variant &variant, const std::wstring &folder, bool record)
{
    const std::wstring file = folder + L"\\" + fileName;
    if (!setAccessLongAgo(file))
        fail(variant, "cannot set the file's access time");
    std::wstring commandLine = L"\"" + variant.exe + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    DeleteFileW(stagesFile().c_str());
    const LONGLONG start = ticksNow();
    if (!CreateProcessW(variant.exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(),
                        &startup, &process))
        fail(variant, "cannot start");
    const LONGLONG started = ticksNow();
    if (WaitForInputIdle(process.hProcess, timeoutMs) != 0)
        fail(variant, "never became idle");
    const LONGLONG idle = ticksNow();
    while (!wasRead(file) || visibleWindowsOf(process.dwProcessId).empty()) {
        if (msSince(start) > timeoutMs)
            fail(variant, "no visible window, or the file was never read");
        Sleep(1);
    }
    const LONGLONG up = ticksNow();
    const double ms = msBetween(start, up);
    PROCESS_MEMORY_COUNTERS memory{};
    memory.cb = sizeof memory;
    if (!GetProcessMemoryInfo(process.hProcess, &memory, sizeof memory))
        fail(variant, "no memory counters");
    double cpuMs = 0;
    if (!cpuMsOf(process.dwProcessId, cpuMs))
        fail(variant, "not in the system's process list");
    closeAndWait(process);
    if (!record)
        return;
    std::printf("%ls %.3f %llu %.1f\n", variant.name.c_str(), ms,
                static_cast<unsigned long long>(memory.PeakWorkingSetSize / 1024), cpuMs);
    printStages(variant, start, started, idle, up);
}

} // namespace

int wmain(int argc, wchar_t *argv[])
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: bench_launch_win32 RUNS FOLDER NAME=EXE...\n");
        return 2;
    }
    const int runs = _wtoi(argv[1]);
    const std::wstring folder = argv[2];
    std::vector<Variant> variants;
    for (int i = 3; i < argc; ++i) {
        const std::wstring arg = argv[i];
        const auto eq = arg.find(L'=');
        variants.push_back({arg.substr(0, eq), arg.substr(eq + 1)});
    }
    const int count = static_cast<int>(variants.size());
    SetEnvironmentVariableW(L"KELVOR_STAGES", stagesFile().c_str());
    // The first rounds fill the caches; not counted.
    for (int i = 0; i < 3; ++i)
        for (const Variant &variant : variants)
            run(variant, folder, false);
    for (int i = 0; i < runs; ++i)
        for (int k = 0; k < count; ++k)
            run(variants[static_cast<std::size_t>((i + k) % count)], folder, true);
    return 0;
}
