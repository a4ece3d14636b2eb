// One client of a shared folder, for tools/test-shares.sh: the data layer
// driven the way people use it, each role printing one line of key=value
// results that the suite judges. Run as the share's user on one mount while
// another copy runs as another user on the other mount.
#include "ioerror.h"
#include "kvalifikace.h"
#include "platform/save_lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace kelvor;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

const char *const dataName = SouborKvalifikace::jmeno.data();

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> values)
{
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    const std::size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

std::string fixed(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

// The result line goes out whole and at once: the suite waits for it.
void report(const std::string &line)
{
    std::cout << line << std::endl;
}

// The file as a plain program reads it: open, read, close, nothing locked.
// Empty with errno set when it cannot be read.
struct PlainRead {
    std::vector<std::uint8_t> bytes;
    int err = 0;
};

PlainRead readPlain(const char *name)
{
    PlainRead result;
    const int fd = ::open(name, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        result.err = errno;
        return result;
    }
    std::uint8_t buffer[1024];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            result.err = errno;
            break;
        }
        if (got == 0)
            break;
        result.bytes.insert(result.bytes.end(), buffer, buffer + got);
    }
    ::close(fd);
    return result;
}

// What a save or load raised: 0, the I/O code, or -1 for anything that is
// no I/O error at all (which the user would see as a crash).
int codeOf(const std::function<void()> &operation, std::string *what = nullptr)
{
    try {
        operation();
        return 0;
    } catch (const EInOutError &e) {
        return e.code();
    } catch (const std::exception &e) {
        if (what)
            *what = e.what();
        return -1;
    }
}

std::string countsText(const std::map<int, long> &counts)
{
    std::ostringstream text;
    for (const auto &[code, n] : counts)
        text << (text.tellp() > 0 ? "," : "") << code << ':' << n;
    return counts.empty() ? "-" : text.str();
}

bool enter(const char *folder)
{
    if (::chdir(folder) == 0)
        return true;
    report(std::string("error=chdir:") + std::strerror(errno));
    return false;
}

// Loads the file in the current folder; false (the reason printed) when
// the load fails or finds no file.
bool loadOrSay(SouborKvalifikace &file, Kompetence &canWork)
{
    bool found = false;
    std::string what;
    const int code = codeOf([&] { found = file.load(canWork); }, &what);
    if (code == 0 && found)
        return true;
    report("error=load code=" + std::to_string(code) + " found=" + std::to_string(found) + " " + what);
    return false;
}

// A person's pause between two saves: random, up to thinkMs.
class Think {
public:
    Think(int thinkMs, int seed) : engine_(static_cast<unsigned>(seed) * 7919u + static_cast<unsigned>(::getpid())),
                                   thinkMs_(thinkMs)
    {
    }
    void pause()
    {
        if (thinkMs_ > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(
                std::uniform_int_distribution<int>(0, thinkMs_)(engine_)));
    }

private:
    std::mt19937 engine_;
    int thinkMs_;
};

// --- stress ------------------------------------------------------------------

// Saves one cell of its own row at a time for a while. Nobody else writes
// that row, so whenever it looks, the file must hold every value a save
// told it went through; a change that is not there was lost. A refused
// save keeps its change for the next one, as the window does. truth, when
// given, is the same file as the server has it: a change this client's
// view lacks but the server has is a stale view, not a loss.
int stress(const char *folder, int row, double seconds, int thinkMs, const char *truth)
{
    SouborKvalifikace file;
    Kompetence canWork{};
    if (!enter(folder) || !loadOrSay(file, canWork))
        return 1;
    auto &mine = canWork[static_cast<std::size_t>(row)];
    auto saved = mine;
    // What the last save that went through was told, never adjusted.
    auto told = mine;
    long saves = 0, lost = 0, stale = 0, torn = 0, readErrors = 0, unread = 0;
    std::map<int, long> refused;
    std::string firstLost, firstOther;
    std::vector<double> saveMs;

    // Compares the file's row with what was saved; a difference is
    // counted once and then taken as the file's, so it is not counted again.
    const auto check = [&](const char *when) {
        const auto deadline = Clock::now() + 2s;
        PlainRead seen;
        for (;;) {
            seen = readPlain(dataName);
            if (seen.err == 0 && seen.bytes.size() == sizeof(Kompetence))
                break;
            if (seen.err != 0)
                ++readErrors;
            else
                ++torn;
            if (Clock::now() > deadline) {
                ++unread;
                return;
            }
            std::this_thread::sleep_for(20ms);
        }
        std::optional<PlainRead> onServer;
        for (int c = 0; c < MaxRozmer; ++c) {
            const auto at = static_cast<std::size_t>(row * MaxRozmer + c);
            const std::uint8_t inFile = seen.bytes[at];
            auto &expected = saved[static_cast<std::size_t>(c)];
            if (inFile != expected && truth) {
                if (!onServer)
                    onServer = readPlain(truth);
                if (onServer->bytes.size() == sizeof(Kompetence) && onServer->bytes[at] == expected) {
                    ++stale;
                    continue;
                }
            }
            if (inFile != expected) {
                ++lost;
                if (firstLost.empty())
                    firstLost = std::string(when) + ":cell" + std::to_string(c) + ":want" + std::to_string(expected)
                                + ":got" + std::to_string(inFile);
                expected = inFile;
            }
        }
    };

    Think think(thinkMs, row);
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    for (long n = 0; Clock::now() < end; ++n) {
        check("before");
        auto &cell = mine[static_cast<std::size_t>(n % MaxRozmer)];
        // Counters only grow, never wrap: a value seen again is never new.
        if (cell >= 250)
            break;
        ++cell;
        std::string what;
        const auto start = Clock::now();
        Kompetence written{};
        const int code = codeOf([&] { written = file.save(canWork); }, &what);
        const double took = msSince(start);
        if (code != 0) {
            ++refused[code];
            if (firstOther.empty() && code < 0)
                firstOther = what;
        } else {
            ++saves;
            saveMs.push_back(took);
            if (written[static_cast<std::size_t>(row)] != mine) {
                ++lost;
                if (firstLost.empty())
                    firstLost = "merge";
            }
            canWork = written;
            saved = mine;
            told = mine;
        }
        think.pause();
    }
    check("end");
    long refusedAll = 0;
    for (const auto &entry : refused)
        refusedAll += entry.second;
    const double maxMs = saveMs.empty() ? -1 : *std::max_element(saveMs.begin(), saveMs.end());
    // What the row adds up to in the file when it kept every change.
    long sum = 0;
    for (const std::uint8_t v : told)
        sum += v;
    report("saves=" + std::to_string(saves) + " refused=" + std::to_string(refusedAll) + " codes="
           + countsText(refused) + " lost=" + std::to_string(lost) + " stale=" + std::to_string(stale)
           + " sum=" + std::to_string(sum) + " torn=" + std::to_string(torn)
           + " readerrors=" + std::to_string(readErrors) + " unread=" + std::to_string(unread)
           + " median_ms=" + fixed(median(saveMs)) + " max_ms=" + fixed(maxMs)
           + (firstLost.empty() ? "" : " first_lost=" + firstLost)
           + (firstOther.empty() ? "" : " other=\"" + firstOther + "\""));
    return 0;
}

// --- refreshes against a saver ---------------------------------------------------

// Saves its whole row as one generation number at a time, so a reader can
// tell a whole matrix (the row all one number) and an older one (a smaller
// number) from what it reads.
int sweep(const char *folder, int row, double seconds, int thinkMs)
{
    SouborKvalifikace file;
    Kompetence canWork{};
    if (!enter(folder) || !loadOrSay(file, canWork))
        return 1;
    auto &mine = canWork[static_cast<std::size_t>(row)];
    int generation = mine[0];
    long saves = 0;
    std::map<int, long> refused;
    Think think(thinkMs, row);
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < end && generation < 250) {
        mine.fill(static_cast<std::uint8_t>(generation + 1));
        const int code = codeOf([&] { canWork = file.save(canWork); });
        if (code == 0) {
            ++saves;
            ++generation;
        } else {
            ++refused[code];
        }
        think.pause();
    }
    report("saves=" + std::to_string(saves) + " codes=" + countsText(refused) + " last="
           + std::to_string(generation));
    return 0;
}

// Refreshes again and again while sweep saves row. Every matrix a refresh
// gives must be one the saver wrote: the row all one generation, the other
// rows as loaded, and never an older generation than one seen before.
int refreshLoop(const char *folder, int row, double seconds)
{
    SouborKvalifikace file;
    Kompetence canWork{};
    if (!enter(folder) || !loadOrSay(file, canWork))
        return 1;
    Kompetence others = canWork;
    others[static_cast<std::size_t>(row)].fill(0);
    int last = canWork[static_cast<std::size_t>(row)][0];
    long refreshes = 0, changes = 0, torn = 0, older = 0, overOne = 0, errors = 0;
    std::vector<double> took;
    std::string firstBad;
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < end) {
        Kompetence seen{};
        const auto start = Clock::now();
        std::string what;
        const int code = codeOf([&] { seen = file.obnovit(canWork); }, &what);
        const double ms = msSince(start);
        ++refreshes;
        took.push_back(ms);
        overOne += ms > 1000;
        if (code != 0) {
            ++errors;
            if (firstBad.empty())
                firstBad = "code" + std::to_string(code) + ":" + what;
            continue;
        }
        const auto &seenRow = seen[static_cast<std::size_t>(row)];
        Kompetence seenOthers = seen;
        seenOthers[static_cast<std::size_t>(row)].fill(0);
        const bool whole = std::all_of(seenRow.begin(), seenRow.end(), [&](std::uint8_t v) { return v == seenRow[0]; })
                           && seenOthers == others;
        if (!whole) {
            ++torn;
            if (firstBad.empty())
                firstBad = "torn_at_refresh" + std::to_string(refreshes);
        } else if (seenRow[0] < last) {
            ++older;
            if (firstBad.empty())
                firstBad = "older:" + std::to_string(seenRow[0]) + "<" + std::to_string(last);
        } else {
            changes += seenRow[0] != last;
            last = seenRow[0];
        }
        canWork = seen;
        std::this_thread::sleep_for(10ms);
    }
    const double maxMs = took.empty() ? -1 : *std::max_element(took.begin(), took.end());
    report("refreshes=" + std::to_string(refreshes) + " changes=" + std::to_string(changes) + " torn="
           + std::to_string(torn) + " older=" + std::to_string(older) + " errors=" + std::to_string(errors)
           + " over1s=" + std::to_string(overOne) + " median_ms=" + fixed(median(took)) + " max_ms=" + fixed(maxMs)
           + " last=" + std::to_string(last) + (firstBad.empty() ? "" : " first_bad=" + firstBad));
    return 0;
}

// --- single operations -------------------------------------------------------------

// Takes the save's lock as a save does and keeps it until killed: a program
// hung in the middle of its save.
int hold(const char *folder)
{
    if (!enter(folder))
        return 1;
    const auto here = platform::Folder::current();
    if (!here) {
        report("error=folder");
        return 1;
    }
    // As long as a save would wait: a lock the last save let go of may
    // take the server a moment to give out again.
    const auto lock = platform::SaveLock::take(*here, dataName, SouborKvalifikace::lockWait);
    if (lock.state() != platform::SaveLock::State::held) {
        report(std::string("error=not_held state=")
               + (lock.state() == platform::SaveLock::State::busy ? "busy" : "unavailable"));
        return 1;
    }
    report("held");
    for (;;)
        ::pause();
}

// Waits, bounded, for a file that the suite creates to say "go on".
bool waitFor(const char *path)
{
    const auto deadline = Clock::now() + 120s;
    while (::access(path, F_OK) != 0) {
        if (Clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// Loads, optionally waits for the word, then raises one cell by one and
// saves once; prints the save's code and time and the value it saved.
int saveOnce(const char *folder, int row, int col, const char *after)
{
    if (!enter(folder))
        return 1;
    SouborKvalifikace file;
    Kompetence canWork{};
    const auto loadStart = Clock::now();
    if (!loadOrSay(file, canWork))
        return 1;
    const double loadMs = msSince(loadStart);
    if (after) {
        report("loaded");
        if (!waitFor(after)) {
            report("error=never_told");
            return 1;
        }
    }
    auto &cell = canWork[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)];
    cell = static_cast<std::uint8_t>(cell % 250 + 1);
    std::string what;
    const auto start = Clock::now();
    const int code = codeOf([&] { file.save(canWork); }, &what);
    report("code=" + std::to_string(code) + " ms=" + fixed(msSince(start)) + " load_ms=" + fixed(loadMs)
           + " value=" + std::to_string(cell) + (what.empty() ? "" : " other=\"" + what + "\""));
    return 0;
}

// A fresh start: whether the file loads, and whole.
int load(const char *folder)
{
    if (!enter(folder))
        return 1;
    SouborKvalifikace file;
    Kompetence canWork{};
    bool found = false;
    std::string what;
    const auto start = Clock::now();
    const int code = codeOf([&] { found = file.load(canWork); }, &what);
    report("code=" + std::to_string(code) + " found=" + std::to_string(found) + " ms=" + fixed(msSince(start))
           + (what.empty() ? "" : " other=\"" + what + "\""));
    return 0;
}

// --- costs ----------------------------------------------------------------------

// What a plain program pays for the same bytes: one read, and one write of
// a copy that is flushed and renamed over the old one.
bool bareWrite(const std::uint8_t *bytes, std::size_t size)
{
    const int fd = ::open("bare.tmp", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0664);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, bytes, size) == static_cast<ssize_t>(size) && ::fsync(fd) == 0;
    return ::close(fd) == 0 && written && ::rename("bare.tmp", "bare.hid") == 0;
}

// Medians of repeats of each operation, in milliseconds: the data layer's
// load, refresh and save beside a bare read and a bare write.
int costs(const char *folder, int repeats)
{
    if (!enter(folder))
        return 1;
    std::vector<double> load, refresh, save, bareRead, bareWriteMs;
    long failures = 0;
    Kompetence canWork{};
    for (int n = 0; n < repeats; ++n) {
        SouborKvalifikace fresh;
        Kompetence m{};
        const auto start = Clock::now();
        failures += codeOf([&] { fresh.load(m); }) != 0;
        load.push_back(msSince(start));
    }
    SouborKvalifikace file;
    if (!loadOrSay(file, canWork))
        return 1;
    for (int n = 0; n < repeats; ++n) {
        const auto start = Clock::now();
        failures += codeOf([&] { canWork = file.obnovit(canWork); }) != 0;
        refresh.push_back(msSince(start));
    }
    for (int n = 0; n < repeats; ++n) {
        canWork[20][n % MaxRozmer] ^= 1;
        const auto start = Clock::now();
        failures += codeOf([&] { canWork = file.save(canWork); }) != 0;
        save.push_back(msSince(start));
    }
    for (int n = 0; n < repeats; ++n) {
        const auto start = Clock::now();
        failures += readPlain(dataName).bytes.size() != sizeof(Kompetence);
        bareRead.push_back(msSince(start));
    }
    const auto *bytes = reinterpret_cast<const std::uint8_t *>(&canWork);
    for (int n = 0; n < repeats; ++n) {
        const auto start = Clock::now();
        failures += !bareWrite(bytes, sizeof canWork);
        bareWriteMs.push_back(msSince(start));
    }
    ::unlink("bare.hid");
    report("load=" + fixed(median(load)) + " refresh=" + fixed(median(refresh)) + " save=" + fixed(median(save))
           + " bare_read=" + fixed(median(bareRead)) + " bare_write=" + fixed(median(bareWriteMs))
           + " failures=" + std::to_string(failures));
    return 0;
}

// --- the share's own locks ----------------------------------------------------------

// A whole-file write lock as the system offers it, taken through this
// mount: held until killed, or tried once. The suite checks with it that
// the two mounts of a share exclude each other at all.
int lockProbe(const char *path, const std::string &how, const std::string &kind)
{
    const int fd = ::open(path, O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        report(std::string("error=open:") + std::strerror(errno));
        return 1;
    }
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    const int command = kind == "posix" ? F_SETLK : F_OFD_SETLK;
    if (::fcntl(fd, command, &whole) != 0) {
        report(std::string("refused errno=") + std::strerror(errno));
        return how == "try" ? 0 : 1;
    }
    if (how == "try") {
        report("granted");
        return 0;
    }
    report("held");
    for (;;)
        ::pause();
}

int usage()
{
    std::cerr << "usage: share_client stress FOLDER ROW SECONDS THINK_MS [SERVER_FILE]\n"
                 "       share_client sweep FOLDER ROW SECONDS THINK_MS\n"
                 "       share_client refresh-loop FOLDER ROW SECONDS\n"
                 "       share_client hold FOLDER\n"
                 "       share_client save-once FOLDER ROW COL [GO_FILE]\n"
                 "       share_client load FOLDER\n"
                 "       share_client costs FOLDER REPEATS\n"
                 "       share_client lock-probe FILE hold|try ofd|posix\n";
    return 2;
}

} // namespace

// A row or column of the matrix; anything else is a wrong call.
int matrixIndex(const std::string &text)
{
    const int value = std::stoi(text);
    if (value < 0 || value >= MaxRozmer)
        throw std::invalid_argument("not a row or column of the matrix: " + text);
    return value;
}

int main(int argc, char **argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    const auto n = args.size();
    if (n < 2)
        return usage();
    const std::string &role = args[0];
    const char *folder = argv[2];
    try {
        if (role == "stress" && (n == 5 || n == 6))
            return stress(folder, matrixIndex(args[2]), std::stod(args[3]), std::stoi(args[4]),
                          n == 6 ? argv[6] : nullptr);
        if (role == "sweep" && n == 5)
            return sweep(folder, matrixIndex(args[2]), std::stod(args[3]), std::stoi(args[4]));
        if (role == "refresh-loop" && n == 4)
            return refreshLoop(folder, matrixIndex(args[2]), std::stod(args[3]));
        if (role == "hold" && n == 2)
            return hold(folder);
        if (role == "save-once" && (n == 4 || n == 5))
            return saveOnce(folder, matrixIndex(args[2]), matrixIndex(args[3]), n == 5 ? argv[5] : nullptr);
        if (role == "load" && n == 2)
            return load(folder);
        if (role == "costs" && n == 3)
            return costs(folder, std::stoi(args[2]));
        if (role == "lock-probe" && n == 4 && (args[2] == "hold" || args[2] == "try")
            && (args[3] == "ofd" || args[3] == "posix"))
            return lockProbe(argv[2], args[2], args[3]);
    } catch (const std::invalid_argument &e) {
        std::cerr << e.what() << "\n";
        return usage();
    } catch (const std::exception &e) {
        report(std::string("error=\"") + e.what() + "\"");
        return 1;
    }
    return usage();
}
