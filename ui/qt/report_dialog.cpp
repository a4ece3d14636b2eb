#include "report_dialog.h"

#include <QDir>

#include <array>
#include <filesystem>

namespace kelvor {

namespace {

struct Filter {
    QString name;
    QString pattern;
};

// The names show the patterns as Windows writes them. Qt would take "*.*"
// literally (no match for a name without a dot, and "kelvor.*" in the name
// field once chosen), so each name carries the real pattern in a second
// pair of brackets, which the dialog hides.
const std::array<Filter, 2> filters{{
    {QStringLiteral("Textové soubory (*.txt)"), QStringLiteral("*.txt")},
    {QStringLiteral("Všechny soubory (*.*)"), QStringLiteral("*")},
}};

QString dialogFilter(const Filter &f)
{
    return f.name + QStringLiteral(" (") + f.pattern + QLatin1Char(')');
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

ReportDialog::ReportDialog(QWidget *parent) : parent(parent)
{
}

QFileDialog &ReportDialog::dialog()
{
    if (dlg)
        return *dlg;
    dlg = new QFileDialog(parent);
    dlg->setWindowTitle(QStringLiteral("Ulož přehled"));
    dlg->setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::DontConfirmOverwrite
                    | QFileDialog::HideNameFilterDetails);
    dlg->setAcceptMode(QFileDialog::AcceptSave);
    dlg->setFileMode(QFileDialog::AnyFile);
    QStringList names;
    for (const Filter &f : filters)
        names << dialogFilter(f);
    dlg->setNameFilters(names);
    return *dlg;
}

QString ReportDialog::execute()
{
    QFileDialog &dialog = this->dialog();
    dialog.selectNameFilter(dialogFilter(filters[lastFilter]));
    // Joined as plain text, as the user would have typed it.
    dialog.selectFile(currentFolder() + QDir::separator() + QStringLiteral("kelvor.txt"));
    if (dialog.exec() != QDialog::Accepted)
        return {};
    // With the details hidden the dialog reports the name without them.
    for (std::size_t i = 0; i < filters.size(); ++i)
        if (filters[i].name == dialog.selectedNameFilter())
            lastFilter = static_cast<int>(i);
    return dialog.selectedFiles().value(0);
}

} // namespace kelvor
