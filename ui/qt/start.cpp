#include "start.h"

#include "program_icon.h"

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QLibraryInfo>
#include <QTranslator>

namespace kelvor {

namespace {

// Debian ships Tahoma with Wine's fonts, outside fontconfig's folders.
const char *const tahomaFiles[] = {
    "/usr/share/wine/fonts/tahoma.ttf",
    "/usr/share/wine/fonts/tahomabd.ttf",
};

void registerTahoma()
{
    // Only a face really named Tahoma counts. hasFamily would first run the
    // name through fontconfig's alias rules, a substitution pass worth up to
    // 1 % of the start-up's instructions; the list of families is built for
    // the window's first font anyway.
    if (QFontDatabase::families().contains(QStringLiteral("Tahoma"), Qt::CaseInsensitive))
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
