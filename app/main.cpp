/*
 * Prepares the application before creating the window, then runs Qt's event loop.
 */
#include "kelvor_f.h"
#include "start.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    kelvor::prepareApplication(app);
    kelvor::TfrmHlavni frmHlavni;
    frmHlavni.show();
    return app.exec();
}
