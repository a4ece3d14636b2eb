// The program's own start-up, step by step as its entry does it, ending
// right after the first paint that shows the window with the file loaded.
// Run it in a folder that holds kvalifikace.hid: without the file the
// program would wait for the message box to be closed.
// Prints when main began and when the window was there (see wall_clock.h).
#include "kelvor_f.h"
#include "kvalifikace.h"
#include "start.h"

#include "wall_clock.h"

#include <QApplication>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <string_view>

namespace {

// Whether the program has read its file, seen from outside: its access
// time is set far back, so the kernel (under relatime too) stamps it anew
// on the next read. Nothing to tear down at the end, unlike a file watch.
class WatchedFile {
public:
    explicit WatchedFile(std::string_view name) : name(name) {}

    // False when the file is missing or its file system does not record
    // reads; a read of our own tells which.
    bool prepare() const
    {
        if (!setLongAgo())
            return false;
        const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
        char byte;
        const bool readable = fd >= 0 && ::read(fd, &byte, 1) == 1;
        if (fd >= 0)
            ::close(fd);
        return readable && wasRead() && setLongAgo();
    }

    bool wasRead() const
    {
        struct stat st;
        return ::stat(name.c_str(), &st) == 0 && st.st_atim.tv_sec != longAgo.tv_sec;
    }

private:
    bool setLongAgo() const
    {
        const timespec times[2] = {longAgo, {0, UTIME_OMIT}};
        return ::utimensat(AT_FDCWD, name.c_str(), times, 0) == 0;
    }

    static constexpr timespec longAgo{1, 0};
    std::string name;
};

// The load runs from a call the window queues to itself, after its first
// paint. The start-up is over once that paint has reached the screen and
// the file has been read: checked after each paint and queued call (the
// check is queued behind them), and before each event the window gets. The
// last matters: a window that activates itself (the floor never does) has
// a repaint of its focused control queued ahead of any later check, and
// that repaint is not the start-up's.
class LoadedAndPainted : public QObject {
public:
    LoadedAndPainted(const WatchedFile &file, WallClock &wallClock) : file(file), wallClock(wallClock) {}

    bool eventFilter(QObject *, QEvent *e) override
    {
        check();
        if (e->type() == QEvent::Paint)
            QMetaObject::invokeMethod(this, &LoadedAndPainted::painted, Qt::QueuedConnection);
        if (e->type() == QEvent::MetaCall)
            QMetaObject::invokeMethod(this, &LoadedAndPainted::check, Qt::QueuedConnection);
        return false;
    }

private:
    void painted()
    {
        paintShown = true;
        check();
    }

    void check()
    {
        if (!done && paintShown && file.wasRead()) {
            done = true;
            wallClock.markShown();
            QCoreApplication::quit();
        }
    }

    const WatchedFile &file;
    WallClock &wallClock;
    bool paintShown = false;
    bool done = false;
};

} // namespace

int main(int argc, char *argv[])
{
    WallClock wallClock;
    const WatchedFile file(kelvor::SouborKvalifikace::jmeno);
    if (!file.prepare()) {
        std::fprintf(stderr, "bench_kelvor: needs kvalifikace.hid in the current folder, on a file system "
                             "that records access times\n");
        return 2;
    }
    QApplication app(argc, argv);
    kelvor::prepareApplication(app);
    kelvor::TfrmHlavni frmHlavni;
    LoadedAndPainted watch(file, wallClock);
    frmHlavni.installEventFilter(&watch);
    frmHlavni.show();
    const int result = app.exec();
    wallClock.print();
    return result;
}
