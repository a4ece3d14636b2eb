/*
 * Chooses the face for the window and adapts controls to it. The face is picked from the installed
 * families, layoutFont makes fonts of it, and shrinkToFit or growToText then compares each text's
 * width with the room its control has. Both add the style's extra width, so measuring agrees with
 * what FrameStyle draws. Run them after the style is set on the controls, since textRoom reads its
 * metrics.
 */
#include "fonts.h"

#include "font_files.h"
#include "frame_style.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

namespace kelvor {

namespace {

// Narrow faces first: they keep the layout's sizes where a wide one shrinks.
const char *const fallbackFaces[] = {"DejaVu Sans Condensed", "Liberation Sans Narrow", "DejaVu Sans"};

// QAbstractButton covers push buttons, radio buttons and check boxes alike. Other widgets give an
// empty text, which fits() accepts at any size.
QString textOf(const QWidget *control)
{
    if (const auto *button = qobject_cast<const QAbstractButton *>(control))
        return button->text();
    if (const auto *group = qobject_cast<const QGroupBox *>(control))
        return group->title();
    if (const auto *label = qobject_cast<const QLabel *>(control))
        return label->text();
    return {};
}

bool fits(const QWidget *control, const QFont &font, const FrameStyle &style)
{
    const QFontMetrics metrics(font);
    const QString text = textOf(control);
    // With 60 pixels of room, a 59 pixel text that gains one from emboldening still fits; at 60 it
    // no longer does.
    return text.isEmpty() || metrics.horizontalAdvance(text) + style.extraWidth(font) <= textRoom(control);
}

bool allFit(const QWidget *control, const QFont &font, const FrameStyle &style)
{
    if (!fits(control, font, style))
        return false;
    for (const QWidget *child : control->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        // A child with a font of its own does not inherit the control's, so shrinking the control
        // would not help it.
        if (!child->testAttribute(Qt::WA_SetFont) && !fits(child, font, style))
            return false;
    }
    return true;
}

} // namespace

QString layoutFace(const QStringList &families)
{
    if (families.contains(QString::fromUtf8(layout::faceName), Qt::CaseInsensitive))
        return QString::fromUtf8(layout::faceName);
    for (const char *face : fallbackFaces) {
        if (families.contains(QString::fromLatin1(face), Qt::CaseInsensitive))
            return QString::fromLatin1(face);
    }
    // With none of the known faces installed, Qt's default family is taken, so the result still
    // names a face to ask for.
    return QFont().defaultFamily();
}

QString installedLayoutFace()
{
    QStringList families = QFontDatabase::families();
    // Dropping the name from the list lets layoutFace go on to the fallbacks instead of picking a
    // face whose files cannot be read.
    if (!tahomaLoads())
        families.removeIf([](const QString &family) {
            return family.compare(QString::fromUtf8(layout::faceName), Qt::CaseInsensitive) == 0;
        });
    return layoutFace(families);
}

bool isTahoma(const QString &face)
{
    // An exact comparison is enough for a face from layoutFace, which returns this very spelling
    // whatever case the system's list uses.
    return face == QString::fromUtf8(layout::faceName);
}

QFont layoutFont(const QString &face, const layout::Font &font)
{
    QFont qfont(face);
    qfont.setPixelSize(font.pixelSize);
    qfont.setBold(font.bold);
    return qfont;
}

int textRoom(const QWidget *control)
{
    const QStyle *style = control->style();
    if (qobject_cast<const QRadioButton *>(control))
        return control->width() - style->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, control)
               - style->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, nullptr, control);
    if (qobject_cast<const QCheckBox *>(control))
        return control->width() - style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, control)
               - style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, control);
    // Margin and frame count on both sides: a width of 80 with a margin of 4 and a frame of 1
    // leaves 80 - 2 * 5 = 70.
    if (qobject_cast<const QPushButton *>(control))
        return control->width()
               - 2 * (style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, control)
                      + style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, control));
    if (qobject_cast<const QGroupBox *>(control))
        return control->width() - 2 * FrameStyle::captionIndent;
    return control->width();
}

void shrinkToFit(QWidget *control, const FrameStyle &style)
{
    QFont font = control->font();
    // Needs a font sized in pixels, as layoutFont makes it; one sized in points reports -1 and is
    // left at its size. The loop ends at 1 even if the text still does not fit.
    while (font.pixelSize() > 1 && !allFit(control, font, style))
        font.setPixelSize(font.pixelSize() - 1);
    control->setFont(font);
}

void growToText(QWidget *label, const FrameStyle &style)
{
    const QFont font = label->font();
    const int width = QFontMetrics(font).horizontalAdvance(textOf(label)) + style.extraWidth(font);
    // Only ever widens, to the right; position and height stay.
    if (width > label->width())
        label->resize(width, label->height());
}

} // namespace kelvor
