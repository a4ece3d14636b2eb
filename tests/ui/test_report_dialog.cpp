/*
 * Drives the real save dialog for the report with simulated keys and clicks and checks what it
 * shows and which path it returns. A test hands drive() a callback; drive() runs the dialog, and
 * timers firing inside its event loop call the callback, which reads or operates the widgets and
 * must end by closing the dialog. Each row works in a new temporary directory that is also the
 * current directory, because the proposal is built from there. Message boxes and timeouts seen
 * along the way are collected in members and turned into failures by cleanup().
 */
#include "report_dialog.h"
#include "ioerror.h"
#include "prehled.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QTranslator>
#include <QtTest>

#include <unistd.h>

#include <functional>
#include <memory>

using kelvor::ReportDialog;

namespace {

// What the user sees of the dialog at one moment.
struct DialogView {
    QString title;
    QStringList filters;
    QString filter;
    QString dirName;
    QString name;
    QString cancelLabel;
};

// Looks widgets up by the object names Qt gives them in its own widget-based dialog, so it needs
// that dialog and not a platform one. The lookups are not checked for null. Everything is copied
// out, so the result stays valid after the dialog has closed.
DialogView treeView(QFileDialog &fd)
{
    const auto *combo = fd.findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
    QStringList filters;
    for (int i = 0; i < combo->count(); ++i)
        filters << combo->itemText(i);
    const auto *buttons = fd.findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
    return {fd.windowTitle(),
            filters,
            combo->currentText(),
            fd.directory().path(),
            fd.findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->text(),
            buttons->button(QDialogButtonBox::Cancel)->text()};
}

QLineEdit *name(QFileDialog &fd)
{
    return fd.findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
}

// Moves the file type list one entry down or up, as the arrow keys do.
void chooseFilter(QFileDialog &fd, Qt::Key keyName)
{
    QTest::keyClick(fd.findChild<QComboBox *>(QStringLiteral("fileTypeCombo")), keyName);
}

// The field opens with the proposed name in it, so it is emptied first; the keys then give exactly
// the text passed in.
void typeName(QFileDialog &fd, const QString &text)
{
    name(fd)->clear();
    QTest::keyClicks(name(fd), text);
}

// Return in the name field accepts the dialog, which ends its event loop and lets drive() return.
void typeAndAccept(QFileDialog &fd, const QString &text)
{
    typeName(fd, text);
    QTest::keyClick(name(fd), Qt::Key_Return);
}

// The button is found by its role and not by its label, so this works in whatever language the
// dialog is shown.
void cancelDialog(QFileDialog &fd)
{
    QTest::mouseClick(fd.findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Cancel),
                      Qt::LeftButton);
}

// The file names the dialog lists, once it has read at least `entryCount` of them
// (the folder is read in the background).
QStringList visibleOnes(QFileDialog &fd, int entryCount)
{
    // The model is a tree of the file system, so rows are counted and read below the view's root
    // index, which is the folder being shown.
    const auto *view = fd.findChild<QListView *>(QStringLiteral("listView"));
    // On a timeout the explanation is returned as the only entry; it equals no expected list, so
    // the caller's comparison fails and prints it.
    if (!QTest::qWaitFor([&] { return view->model()->rowCount(view->rootIndex()) >= entryCount; }, 5000))
        return {QStringLiteral("(the folder was not read in time)")};
    QStringList names;
    for (int i = 0; i < view->model()->rowCount(view->rootIndex()); ++i)
        names << view->model()->index(i, 0, view->rootIndex()).data().toString();
    // Sorted by character code, so the result does not depend on the view's order: capitals come
    // first, as in B.TXT, a.txt, c.Txt.
    names.sort();
    return names;
}

// Without content the file is created empty. A failed open marks the test as failed but returns
// only from this helper, not from the test that called it.
void makeFile(const QString &path, const QByteArray &content = {})
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

} // namespace

// Qt Test calls a _data slot once, before init() has run for its rows, so tmp_ is not set there
// and rows cannot contain its path. For each row it then calls init(), the test and cleanup().
class TestReportDialog : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void opensInCzechWithTheFiltersAndTheProposal();
    void proposesTheCurrentDirectory_data();
    void proposesTheCurrentDirectory();
    void proposesAFolderDeeperThanPathMax();
    void filtersMatchTextFilesInAnyCaseAndEverything();
    void remembersTheFilterOfTheLastAcceptedChoice();
    void returnsTheTypedNameWithoutAsking_data();
    void returnsTheTypedNameWithoutAsking();
    void choosesAReadOnlyFileWhoseWriteIsRefused_data();
    void choosesAReadOnlyFileWhoseWriteIsRefused();

private:
    QString drive(ReportDialog &dlg, const std::function<void(QFileDialog &)> &act);

    // Installing a translator does not hand over ownership, so it is a member and lives as long as
    // the tests run.
    QTranslator czech_;
    QString original_;
    std::unique_ptr<QTemporaryDir> tmp_;
    // Texts of the message boxes drive() dismissed in the current row; one entry is enough to make
    // cleanup() fail it.
    QStringList questions_;
    bool timedOut_ = false;
};

void TestReportDialog::initTestCase()
{
    // What the program loads at start-up, so the dialog's own texts are Czech.
    QVERIFY(czech_.load(QStringLiteral("qtbase_cs"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)));
    QApplication::installTranslator(&czech_);
    original_ = QDir::currentPath();
}

void TestReportDialog::init()
{
    tmp_ = std::make_unique<QTemporaryDir>();
    QVERIFY(tmp_->isValid());
    QVERIFY(QDir::setCurrent(tmp_->path()));
    questions_.clear();
    timedOut_ = false;
}

// The directory is left before it is deleted, so the process never stands in a removed one. The
// checks come last because a failing QVERIFY2 returns at once and would skip the restoring.
void TestReportDialog::cleanup()
{
    QDir::setCurrent(original_);
    tmp_.reset();
    QVERIFY2(questions_.isEmpty(), qPrintable(QStringLiteral("the dialog asked: ") + questions_.join(QLatin1Char('|'))));
    QVERIFY2(!timedOut_, "the dialog did not close in time");
}

// Runs the real dialog; act works on it from inside its own event loop. Any
// message box it raises is noted and dismissed, and a dialog that stays open
// is closed after a while, so a fault fails the test instead of hanging it.
QString TestReportDialog::drive(ReportDialog &dlg, const std::function<void(QFileDialog &)> &act)
{
    QElapsedTimer since;
    since.start();
    QTimer job;
    connect(&job, &QTimer::timeout, this, [&] {
        auto *fd = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        // Keys reach the dialog only once it is the active window.
        if (fd && fd->isVisible() && fd->isActiveWindow()) {
            // Stopped before act runs: act may spin the event loop itself, as visibleOnes() does
            // while waiting, and a live timer would then start act a second time.
            job.stop();
            act(*fd);
        }
    });
    QTimer watcher;
    connect(&watcher, &QTimer::timeout, this, [&] {
        auto *modal = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        // A message box is a QDialog too, so it has to be tested for first. Boxes are dismissed at
        // the next 50 ms tick, while any other modal dialog gets 10 seconds counted from the start
        // of drive().
        if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            questions_ << box->text();
            box->reject();
        } else if (modal && since.elapsed() > 10000) {
            timedOut_ = true;
            modal->reject();
        }
    });
    job.start(10);
    watcher.start(50);
    // Blocks until the dialog closes. The timers and the clock captured by reference are locals of
    // this function, so they outlive every call of the lambdas.
    return dlg.execute();
}

void TestReportDialog::opensInCzechWithTheFiltersAndTheProposal()
{
    QWidget mainWindow;
    ReportDialog dlg(&mainWindow);
    DialogView p;
    // The callback only collects; the comparisons wait until drive() has returned. A failing
    // QCOMPARE in here would leave just the lambda, and the dialog would stay open until the
    // watcher closed it.
    const QString path = drive(dlg, [&](QFileDialog &fd) {
        p = treeView(fd);
        cancelDialog(fd);
    });
    QCOMPARE(path, QString());
    QCOMPARE(p.title, QStringLiteral("Ulož přehled"));
    QCOMPARE(p.filters,
             QStringList({QStringLiteral("Textové soubory (*.txt)"), QStringLiteral("Všechny soubory (*.*)")}));
    QCOMPARE(p.filter, QStringLiteral("Textové soubory (*.txt)"));
    QCOMPARE(p.dirName, tmp_->path());
    QCOMPARE(p.name, QStringLiteral("kelvor.txt"));
    QCOMPARE(p.cancelLabel, QStringLiteral("Zrušit"));
    // Opening and cancelling must not leave a file behind.
    QCOMPARE(QDir(tmp_->path()).entryList(QDir::Files), QStringList());
}

void TestReportDialog::proposesTheCurrentDirectory_data()
{
    QTest::addColumn<QString>("cwd");
    QTest::addColumn<QString>("expected");
    QTest::newRow("folder") << QString() << QStringLiteral("/kelvor.txt");
    // The proposal "//kelvor.txt" names the same file.
    QTest::newRow("root") << QStringLiteral("/") << QStringLiteral("/kelvor.txt");
}

void TestReportDialog::proposesTheCurrentDirectory()
{
    QFETCH(QString, cwd);
    QFETCH(QString, expected);
    // An empty cwd stands for the temporary directory, whose path is not known when the rows are
    // built.
    const QString folder = cwd.isEmpty() ? tmp_->path() : cwd;
    QVERIFY(QDir::setCurrent(folder));
    QWidget mainWindow;
    ReportDialog dlg(&mainWindow);
    DialogView p;
    const QString path = drive(dlg, [&](QFileDialog &fd) {
        p = treeView(fd);
        QTest::keyClick(name(fd), Qt::Key_Return);
    });
    QCOMPARE(p.dirName, folder);
    QCOMPARE(p.name, QStringLiteral("kelvor.txt"));
    // In the root row the folder is "/" and joining would give "//kelvor.txt", so the expected
    // path is compared alone; the other row puts the temporary path in front.
    QCOMPARE(path, cwd.isEmpty() ? tmp_->path() + expected : expected);
    QVERIFY(!QFile::exists(path));
}

// Entered step by step: no single call takes a path this long.
void TestReportDialog::proposesAFolderDeeperThanPathMax()
{
    const QString step(200, QLatin1Char('d'));
    QString folder = tmp_->path();
    for (int i = 0; i < 25; ++i) {
        QVERIFY(QDir(QStringLiteral(".")).mkdir(step));
        QVERIFY(QDir::setCurrent(step));
        folder += QLatin1Char('/') + step;
    }
    // 25 steps of 200 characters and a slash add 5025 characters to the temporary path, which is
    // well past 4096.
    QVERIFY(folder.size() > 4096);
    QWidget mainWindow;
    ReportDialog dlg(&mainWindow);
    const QString path = drive(dlg, [&](QFileDialog &fd) { QTest::keyClick(name(fd), Qt::Key_Return); });
    QCOMPARE(path, folder + QStringLiteral("/kelvor.txt"));
    // Climbed out the same way: removing the tree by its full paths fails.
    for (int i = 0; i < 25; ++i) {
        QVERIFY(QDir::setCurrent(QStringLiteral("..")));
        QVERIFY(QDir(QStringLiteral(".")).rmdir(step));
    }
}

void TestReportDialog::filtersMatchTextFilesInAnyCaseAndEverything()
{
    for (const char *name : {"a.txt", "B.TXT", "c.Txt", "notes", "d.dat"})
        makeFile(tmp_->filePath(QLatin1String(name)));
    QWidget mainWindow;
    ReportDialog dlg(&mainWindow);
    QStringList textFiles, allFiles;
    QString nameAfterChange;
    drive(dlg, [&](QFileDialog &fd) {
        // Three of the five files end in .txt when case is ignored. If the filter respected case,
        // fewer would be listed and the wait would run out.
        textFiles = visibleOnes(fd, 3);
        chooseFilter(fd, Qt::Key_Down);
        allFiles = visibleOnes(fd, 5);
        nameAfterChange = name(fd)->text();
        cancelDialog(fd);
    });
    QCOMPARE(textFiles, QStringList({"B.TXT", "a.txt", "c.Txt"}));
    QCOMPARE(allFiles, QStringList({"B.TXT", "a.txt", "c.Txt", "d.dat", "notes"}));
    QCOMPARE(nameAfterChange, QStringLiteral("kelvor.txt"));
}

// The same ReportDialog runs three times. The first run moves down to all files and accepts, so
// the second opens with that filter. The second moves back up but cancels, so the third must still
// show all files.
void TestReportDialog::remembersTheFilterOfTheLastAcceptedChoice()
{
    QWidget mainWindow;
    ReportDialog dlg(&mainWindow);
    DialogView firstEntry, secondEntry, thirdEntry;
    const QString path = drive(dlg, [&](QFileDialog &fd) {
        firstEntry = treeView(fd);
        chooseFilter(fd, Qt::Key_Down);
        typeAndAccept(fd, QStringLiteral("firstEntry"));
    });
    QCOMPARE(path, tmp_->filePath(QStringLiteral("firstEntry")));
    drive(dlg, [&](QFileDialog &fd) {
        secondEntry = treeView(fd);
        chooseFilter(fd, Qt::Key_Up);
        cancelDialog(fd);
    });
    drive(dlg, [&](QFileDialog &fd) {
        thirdEntry = treeView(fd);
        cancelDialog(fd);
    });
    QCOMPARE(firstEntry.filter, QStringLiteral("Textové soubory (*.txt)"));
    QCOMPARE(secondEntry.filter, QStringLiteral("Všechny soubory (*.*)"));
    // Only the filter is remembered: the name typed in the first run does not replace the
    // proposal.
    QCOMPARE(secondEntry.name, QStringLiteral("kelvor.txt"));
    QCOMPARE(thirdEntry.filter, QStringLiteral("Všechny soubory (*.*)"));
}

void TestReportDialog::returnsTheTypedNameWithoutAsking_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("exists");
    QTest::newRow("noExtension") << QStringLiteral("message") << false;
    QTest::newRow("otherExtension") << QStringLiteral("message.dat") << false;
    QTest::newRow("existingFile") << QStringLiteral("stary.txt") << true;
}

void TestReportDialog::returnsTheTypedNameWithoutAsking()
{
    QFETCH(QString, typed);
    QFETCH(bool, exists);
    const QString target = tmp_->filePath(typed);
    if (exists)
        makeFile(target, "stary obsah");
    QWidget mainWindow;
    ReportDialog dlg(&mainWindow);
    const QString path = drive(dlg, [&](QFileDialog &fd) { typeAndAccept(fd, typed); });
    // The path is the name exactly as typed, with no .txt added to "message" or "message.dat".
    // That no overwrite question came up for the existing file is checked in cleanup().
    QCOMPARE(path, target);
    QCOMPARE(QFile::exists(target), exists);
    if (exists) {
        QFile file(target);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("stary obsah"));
    }
}

// Picks the file in the dialog's list, as a click on it does.
void clickFileEntry(QFileDialog &fd, const QString &entryName)
{
    auto *view = fd.findChild<QListView *>(QStringLiteral("listView"));
    if (visibleOnes(fd, 1).contains(entryName)) {
        // Asks for one exact hit among the rows below the root index. If the name is not listed
        // nothing is clicked, and the caller sees the outcome in the dialog.
        const QModelIndexList matching = view->model()->match(view->model()->index(0, 0, view->rootIndex()),
                                                          Qt::DisplayRole, entryName, 1, Qt::MatchExactly);
        if (!matching.isEmpty())
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(matching.first()).center());
    }
}

void TestReportDialog::choosesAReadOnlyFileWhoseWriteIsRefused_data()
{
    QTest::addColumn<bool>("clicked");
    QTest::addColumn<bool>("lockedFolder");
    QTest::newRow("typed") << false << false;
    QTest::newRow("clickedInTheList") << true << false;
    QTest::newRow("typedInALockedFolder") << false << true;
    QTest::newRow("clickedInALockedFolder") << true << true;
}

// The dialog lets the user choose a file they may not write, and the report
// then fails with the program's own message, like any refused target.
void TestReportDialog::choosesAReadOnlyFileWhoseWriteIsRefused()
{
    QFETCH(bool, clicked);
    QFETCH(bool, lockedFolder);
    if (::geteuid() == 0)
        QSKIP("root writes read-only files: run unprivileged, as CTest does");
    const QString target = tmp_->filePath(QStringLiteral("jen_cteni.txt"));
    makeFile(target, "stary obsah");
    QVERIFY(QFile::setPermissions(target, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    // Read and execute still let the owner list the folder and reach the file, but no entry can be
    // created or removed in it.
    if (lockedFolder)
        QVERIFY(QFile::setPermissions(tmp_->path(), QFile::ReadOwner | QFile::ExeOwner));
    QWidget mainWindow;
    ReportDialog dlg(&mainWindow);
    bool saveEnabled = false;
    const QString path = drive(dlg, [&](QFileDialog &fd) {
        if (clicked)
            clickFileEntry(fd, QStringLiteral("jen_cteni.txt"));
        else
            typeName(fd, QStringLiteral("jen_cteni.txt"));
        auto *buttons = fd.findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
        QPushButton *saveLabel = buttons->button(QDialogButtonBox::Save);
        saveEnabled = saveLabel && saveLabel->isEnabled();
        // With a greyed button the dialog is cancelled, so the check after drive() reports the
        // reason instead of a timeout.
        if (saveEnabled)
            QTest::mouseClick(saveLabel, Qt::LeftButton);
        else
            cancelDialog(fd);
    });
    QVERIFY2(saveEnabled, "the save button is greyed for a read-only file");
    QCOMPARE(path, target);
    try {
        // QFAIL returns from the test and throws nothing, so the handler below cannot swallow it.
        kelvor::zapisPrehled(path.toStdString(), "novy obsah");
        QFAIL("a read-only file must refuse the report");
    } catch (const kelvor::EInOutError &e) {
        QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("File access denied."));
    }
    QFile file(target);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("stary obsah"));
    // Hidden files are listed as well, so a leftover helper file from the refused write would show
    // up here.
    QCOMPARE(QDir(tmp_->path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("jen_cteni.txt")});
    // Deleting the file needs write permission on its folder, so it is given back before cleanup()
    // removes the directory.
    QVERIFY(QFile::setPermissions(tmp_->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

// Creates the QApplication that widgets need and runs the slots. The moc output is included below
// because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(TestReportDialog)
#include "test_report_dialog.moc"
