#include "start.h"

#include "font_files.h"
#include "program_icon.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QLibraryInfo>
#include <QTranslator>

namespace kelvor {

namespace {

// Debian ships Tahoma with Wine's fonts, outside fontconfig's folders.
const char *const tahomaFiles[] = {KELVOR_WINE_FONTS "/tahoma.ttf", KELVOR_WINE_FONTS "/tahomabd.ttf"};

// The build's own folder of links to the two files, share/kelvor/fonts
// beside bin/ (the package puts them among the system's fonts instead):
// fontconfig registers a folder from its cache, while a single file is read
// whole at every start, about 2 % of the start-up. Only a cache that is
// there and up to date is read, which the build writes. A start never writes
// one, for that holds fontconfig's lock on it, and every other start would
// wait for the write to finish. Nor is a cache taken whose files no longer
// open: the links outlive Wine's fonts. Registered before Qt lists the
// system's faces, so it is among them.
bool addFontFolder()
{
    const QByteArray folder = QFile::encodeName(
        QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/kelvor/fonts")));
    const auto *dir = reinterpret_cast<const FcChar8 *>(folder.constData());
    FcCache *cache = FcDirCacheLoad(dir, nullptr, nullptr);
    if (!cache)
        return false;
    FcFontSet *fonts = FcCacheCopySet(cache);
    // Kept loaded while the folder is added, which then reads it again.
    const bool added = fonts && allFilesOpen(fonts) && FcConfigAppFontAddDir(nullptr, dir);
    if (fonts)
        FcFontSetDestroy(fonts);
    FcDirCacheUnload(cache);
    return added && tahomaLoads();
}

void registerTahoma()
{
    if (tahomaLoads() || addFontFolder())
        return;
    for (const char *file : tahomaFiles) {
        if (QFile::exists(QString::fromLatin1(file)))
            QFontDatabase::addApplicationFont(QString::fromLatin1(file));
    }
}

void loadTranslations(QApplication &app)
{
    auto *translator = new QTranslator(&app);
    if (translator->load(QStringLiteral("qtbase_cs"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(translator);
}

} // namespace

void prepareApplication(QApplication &app)
{
    loadTranslations(app);
    registerTahoma();
    // What lets a Wayland shell match the window to its menu entry.
    QGuiApplication::setDesktopFileName(QStringLiteral("cz.kelvor.Kelvor"));
    QApplication::setWindowIcon(programIcon());
}

} // namespace kelvor
