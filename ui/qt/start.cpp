#include "start.h"

#include "program_icon.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QLibraryInfo>
#include <QTranslator>

#include <fontconfig/fontconfig.h>

namespace kelvor {

namespace {

// Debian ships Tahoma with Wine's fonts, outside fontconfig's folders.
const char *const tahomaFiles[] = {KELVOR_WINE_FONTS "/tahoma.ttf", KELVOR_WINE_FONTS "/tahomabd.ttf"};

bool fontconfigHasTahoma()
{
    FcPattern *pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8 *>("Tahoma"));
    FcObjectSet *family = FcObjectSetBuild(FC_FAMILY, nullptr);
    FcFontSet *found = FcFontList(nullptr, pattern, family);
    const bool has = found && found->nfont > 0;
    if (found)
        FcFontSetDestroy(found);
    FcObjectSetDestroy(family);
    FcPatternDestroy(pattern);
    return has;
}

// The program's own folder of links to the two files, installed as
// share/kelvor/fonts beside bin/: fontconfig registers a folder from its
// cache, while a single file is read whole at every start, about 2 % of the
// start-up. Registered before Qt lists the system's faces, so it is among them.
bool addFontFolder()
{
    const QByteArray folder = QFile::encodeName(
        QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/kelvor/fonts")));
    return FcConfigAppFontAddDir(nullptr, reinterpret_cast<const FcChar8 *>(folder.constData()))
           && fontconfigHasTahoma();
}

void registerTahoma()
{
    // Only a face really named Tahoma counts: a list, unlike a match, runs
    // no alias rules.
    if (fontconfigHasTahoma() || addFontFolder())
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
