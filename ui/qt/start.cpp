#include "start.h"

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QIcon>
#include <QLibraryInfo>
#include <QTranslator>

namespace kelvor {

namespace {

// Debian ships Tahoma with Wine's fonts, outside fontconfig's folders.
const char *const tahomaSoubory[] = {
    "/usr/share/wine/fonts/tahoma.ttf",
    "/usr/share/wine/fonts/tahomabd.ttf",
};

void zaregistrujTahomu()
{
    // Only a face really named Tahoma counts. hasFamily would first run the
    // name through fontconfig's alias rules, a substitution pass worth up to
    // 1 % of the start-up's instructions; the list of families is built for
    // the window's first font anyway.
    if (QFontDatabase::families().contains(QStringLiteral("Tahoma"), Qt::CaseInsensitive))
        return;
    for (const char *soubor : tahomaSoubory) {
        if (QFile::exists(QString::fromLatin1(soubor)))
            QFontDatabase::addApplicationFont(QString::fromLatin1(soubor));
    }
}

void nactiPreklady(QApplication &app)
{
    auto *preklad = new QTranslator(&app);
    if (preklad->load(QStringLiteral("qtbase_cs"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(preklad);
}

// Built into the executable, so that an uninstalled program has it too.
QIcon ikona()
{
    QIcon ikona;
    for (const int velikost : {16, 32, 48, 256})
        ikona.addFile(QStringLiteral(":/ikona/%1.png").arg(velikost), QSize(velikost, velikost));
    return ikona;
}

} // namespace

void pripravAplikaci(QApplication &app)
{
    nactiPreklady(app);
    zaregistrujTahomu();
    // What lets a Wayland shell match the window to its menu entry.
    QGuiApplication::setDesktopFileName(QStringLiteral("cz.kelvor.Kelvor"));
    QApplication::setWindowIcon(ikona());
}

} // namespace kelvor
