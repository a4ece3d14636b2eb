#include "message_box.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

namespace kelvor {

void showMessageBox(QWidget *parent, const Zprava &zprava)
{
    const auto icon = zprava.ikona == Zprava::Ikona::Chyba ? QMessageBox::Critical : QMessageBox::NoIcon;
    QMessageBox box(icon, QString::fromStdString(zprava.titulek), QString::fromStdString(zprava.text),
                    QMessageBox::Ok, parent);
    // A system message box's OK carries no picture; some styles add one.
    box.button(QMessageBox::Ok)->setIcon(QIcon());
    // The icon says what the title does not; a screen reader says it too.
    if (auto *iconLabel = box.findChild<QLabel *>(QStringLiteral("qt_msgboxex_icon_label")))
        iconLabel->setAccessibleName(QStringLiteral("Chyba"));
    box.exec();
}

} // namespace kelvor
