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
class Soubor {
public:
    explicit Soubor(std::string_view name) : name(name) {}

    // False when the file is missing or its file system does not record
    // reads; a read of our own tells which.
    bool priprav() const
    {
        if (!zpatky())
            return false;
        const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
        char bajt;
        const bool cte = fd >= 0 && ::read(fd, &bajt, 1) == 1;
        if (fd >= 0)
            ::close(fd);
        return cte && precten() && zpatky();
    }

    bool precten() const
    {
        struct stat st;
        return ::stat(name.c_str(), &st) == 0 && st.st_atim.tv_sec != davno.tv_sec;
    }

private:
    bool zpatky() const
    {
        const timespec casy[2] = {davno, {0, UTIME_OMIT}};
        return ::utimensat(AT_FDCWD, name.c_str(), casy, 0) == 0;
    }

    static constexpr timespec davno{1, 0};
    std::string name;
};

// The load runs from a call the window queues to itself; a paint flushes
// the window to the screen. After each of them (the check is queued behind
// it) the start-up is over once the window has been painted and the file
// has been read, in whichever order the two came.
class NactenoAVidet : public QObject {
public:
    explicit NactenoAVidet(const Soubor &file) : file(file) {}

    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint)
            namalovano = true;
        if (e->type() == QEvent::Paint || e->type() == QEvent::MetaCall)
            QMetaObject::invokeMethod(this, &NactenoAVidet::zkontroluj, Qt::QueuedConnection);
        return false;
    }

private:
    void zkontroluj()
    {
        if (namalovano && file.precten())
            QCoreApplication::quit();
    }

    const Soubor &file;
    bool namalovano = false;
};

} // namespace

int main(int argc, char *argv[])
{
    const WallClock wallClock;
    const Soubor file(kelvor::SouborKvalifikace::jmeno);
    if (!file.priprav()) {
        std::fprintf(stderr, "bench_kelvor: needs kvalifikace.hid in the current folder, on a file system "
                             "that records access times\n");
        return 2;
    }
    QApplication app(argc, argv);
    kelvor::prepareApplication(app);
    kelvor::TfrmHlavni frmHlavni;
    NactenoAVidet konec(file);
    frmHlavni.installEventFilter(&konec);
    frmHlavni.show();
    const int vysledek = app.exec();
    wallClock.print();
    return vysledek;
}
