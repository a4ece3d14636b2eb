/*
 * Installs Qt's Czech translation and, when no Tahoma family is known, registers the font files
 * from Wine's folder. Both steps need a constructed QApplication, and a missing translation or
 * font is passed over without an error.
 */
#include "start.h"

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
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
    if (QFontDatabase::hasFamily(QStringLiteral("Tahoma")))
        return;
    for (const char *soubor : tahomaSoubory) {
        if (QFile::exists(QString::fromLatin1(soubor)))
            QFontDatabase::addApplicationFont(QString::fromLatin1(soubor));
    }
}

void nactiPreklady(QApplication &app)
{
    // Parented to the application, which deletes it: installTranslator keeps just the pointer.
    auto *preklad = new QTranslator(&app);
    if (preklad->load(QStringLiteral("qtbase_cs"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(preklad);
}

} // namespace

void pripravAplikaci(QApplication &app)
{
    nactiPreklady(app);
    zaregistrujTahomu();
}

} // namespace kelvor
