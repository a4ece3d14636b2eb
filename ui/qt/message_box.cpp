#include "message_box.h"

#include <QMessageBox>
#include <QPushButton>

namespace kelvor {

void showMessageBox(QWidget *parent, const Zprava &zprava)
{
    const auto ikona = zprava.ikona == Zprava::Ikona::Chyba ? QMessageBox::Critical : QMessageBox::NoIcon;
    QMessageBox box(ikona, QString::fromStdString(zprava.titulek), QString::fromStdString(zprava.text),
                    QMessageBox::Ok, parent);
    // A system message box's OK carries no picture; some styles add one.
    box.button(QMessageBox::Ok)->setIcon(QIcon());
    box.exec();
}

} // namespace kelvor
