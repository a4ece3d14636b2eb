#pragma once

#include "layout.h"

#include <QFont>
#include <QStringList>

class QWidget;

namespace kelvor {

class FrameStyle;

// The face the window is drawn in: Tahoma when the system has a face of
// that name, otherwise a sans face as narrow as can be found.
QString layoutFace(const QStringList &families);
// The same among the faces this system has, Tahoma only where it loads.
QString installedLayoutFace();
bool isTahoma(const QString &face);

QFont layoutFont(const QString &face, const layout::Font &font);

// The width a control's text may take without being cut.
int textRoom(const QWidget *control);

// Another face than the one the layout was made for may run wider: shrink
// the control's font, shared by the boxes inside a group, until every text
// in it fits.
void shrinkToFit(QWidget *control, const FrameStyle &style);

// A label sizes itself to its text, so a face a pixel wider than the one
// the layout was measured with widens it rather than cutting the text.
void growToText(QWidget *label, const FrameStyle &style);

} // namespace kelvor
