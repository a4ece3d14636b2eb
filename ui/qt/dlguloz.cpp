#include "dlguloz.h"

#include <QDir>

#include <array>
#include <filesystem>

namespace kelvor {

namespace {

struct Filtr {
    QString nazev;
    QString vzor;
};

// The names show the patterns as Windows writes them. Qt would take "*.*"
// literally (no match for a name without a dot, and "kelvor.*" in the name
// field once chosen), so each name carries the real pattern in a second
// pair of brackets, which the dialog hides.
const std::array<Filtr, 2> filtry{{
    {QStringLiteral("Textové soubory (*.txt)"), QStringLiteral("*.txt")},
    {QStringLiteral("Všechny soubory (*.*)"), QStringLiteral("*")},
}};

QString proDialog(const Filtr &f)
{
    return f.nazev + QStringLiteral(" (") + f.vzor + QLatin1Char(')');
}

// Qt's own current path gives up past PATH_MAX and would propose the root;
// the standard library asks the system in a way that has no such limit.
QString currentFolder()
{
    std::error_code error;
    const auto folder = std::filesystem::current_path(error);
    return error ? QDir::currentPath() : QString::fromStdU16String(folder.u16string());
}

} // namespace

DlgUloz::DlgUloz(QWidget *parent) : parent(parent)
{
}

QFileDialog &DlgUloz::dialog()
{
    if (dlg)
        return *dlg;
    dlg = new QFileDialog(parent);
    dlg->setWindowTitle(QStringLiteral("Ulož přehled"));
    dlg->setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::DontConfirmOverwrite
                    | QFileDialog::HideNameFilterDetails);
    dlg->setAcceptMode(QFileDialog::AcceptSave);
    dlg->setFileMode(QFileDialog::AnyFile);
    QStringList nazvy;
    for (const Filtr &f : filtry)
        nazvy << proDialog(f);
    dlg->setNameFilters(nazvy);
    return *dlg;
}

QString DlgUloz::execute()
{
    QFileDialog &dialog = this->dialog();
    dialog.selectNameFilter(proDialog(filtry[filtr]));
    // Joined as plain text, as the user would have typed it.
    dialog.selectFile(currentFolder() + QDir::separator() + QStringLiteral("kelvor.txt"));
    if (dialog.exec() != QDialog::Accepted)
        return {};
    // With the details hidden the dialog reports the name without them.
    for (std::size_t i = 0; i < filtry.size(); ++i)
        if (filtry[i].nazev == dialog.selectedNameFilter())
            filtr = static_cast<int>(i);
    return dialog.selectedFiles().value(0);
}

} // namespace kelvor
