#pragma once

#include <QFileDialog>
#include <QPointer>
#include <QString>

namespace kelvor {

// The save dialog of the overview report: asks for the path and nothing
// more; writing the file is the caller's business. Qt's own dialog, so it
// looks and behaves the same on every system.
class ReportDialog {
public:
    // The dialog is a child of parent, so parent must outlive this object,
    // as it does when the window holds it as a member.
    explicit ReportDialog(QWidget *parent);
    ~ReportDialog() { delete dlg; }
    ReportDialog(const ReportDialog &) = delete;
    ReportDialog &operator=(const ReportDialog &) = delete;

    // The chosen full path as the user gave it (no extension is added), or
    // an empty string when the user cancels.
    QString execute();

private:
    QFileDialog &dialog();

    QWidget *parent;
    // Made on first use: building a file dialog costs more than the whole
    // window, and most runs never ask for a report.
    QPointer<QFileDialog> dlg;
    // The filter of the last accepted choice; the dialog offers it again.
    int lastFilter = 0;
};

} // namespace kelvor
