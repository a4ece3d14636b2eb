/*
 * Overrides a few of QProxyStyle's drawing calls and passes everything else on to the base style.
 * A group box starts in drawComplexControl, which hands it to drawGroupBox; that takes its
 * geometry from subControlRect and paints through drawPrimitive and drawItemText. The measuring
 * and the painting of bold text share extraWidth, so the room reserved for a caption matches the
 * strokes drawn. The only state is the flag given to the constructor.
 */
#include "frame_style.h"

#include <QCheckBox>
#include <QPainter>
#include <QRadioButton>
#include <QStaticText>
#include <QStyleOption>
#include <qdrawutil.h>

namespace kelvor {

FrameStyle::FrameStyle(bool emboldens) : emboldens(emboldens)
{
}

int FrameStyle::extraWidth(const QFont &font) const
{
    return emboldens && font.bold() ? 1 : 0;
}

void FrameStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                                 const QWidget *widget) const
{
    // Sunken, with line width 1 and no middle line, the etched edge is two pixels thick, which is
    // the inset subControlRect gives the contents. No fill is passed, so the inside stays
    // untouched.
    if (element == PE_FrameGroupBox)
        return qDrawShadeRect(painter, option->rect, option->palette, true, 1, 0);
    // A null widget fails both casts, so the base style draws its focus frame.
    const bool box = qobject_cast<const QRadioButton *>(widget) || qobject_cast<const QCheckBox *>(widget);
    if (element == PE_FrameFocusRect && box)
        return drawFocusRect(option, painter);
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

// The toolkit's own indicator is a pale line in the highlight colour, lost
// on the groups' fixed colours; the text's colour is chosen for them.
void FrameStyle::drawFocusRect(const QStyleOption *option, QPainter *painter) const
{
    // Focus gained by a mouse click shows no rectangle.
    if (!(option->state & State_KeyboardFocusChange))
        return;
    painter->save();
    painter->setPen(QPen(option->palette.color(QPalette::WindowText), 1, Qt::DotLine));
    painter->setBrush(Qt::NoBrush);
    // A one-pixel pen outlines one pixel beyond the rectangle's size: for a 50 x 20 option, 49 x
    // 19 is passed so that the dots stay inside.
    painter->drawRect(option->rect.adjusted(0, 0, -1, -1));
    painter->restore();
}

// The window chose the text colour for what the caption is drawn on
// (WindowText); some styles write a box's caption in the colour of text in
// an entry field instead, which is a dark scheme's light one.
void FrameStyle::drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                               const QWidget *widget) const
{
    const auto *button = qstyleoption_cast<const QStyleOptionButton *>(option);
    if (!button || (element != CE_CheckBoxLabel && element != CE_RadioButtonLabel))
        return QProxyStyle::drawControl(element, option, painter, widget);
    QStyleOptionButton caption(*button);
    // All three groups are set, so a disabled caption takes the disabled WindowText, not the
    // active one.
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        caption.palette.setBrush(group, QPalette::Text, caption.palette.brush(group, QPalette::WindowText));
    QProxyStyle::drawControl(element, &caption, painter, widget);
}

void FrameStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex *option,
                                      QPainter *painter, const QWidget *widget) const
{
    if (const auto *group = qstyleoption_cast<const QStyleOptionGroupBox *>(option); control == CC_GroupBox && group)
        return drawGroupBox(group, painter, widget);
    QProxyStyle::drawComplexControl(control, option, painter, widget);
}

void FrameStyle::drawGroupBox(const QStyleOptionGroupBox *option, QPainter *painter,
                                const QWidget *widget) const
{
    QStyleOptionFrame frame;
    // Copies just the common part, such as state and palette; the rectangle is replaced next,
    // since the frame starts below the box's top.
    frame.QStyleOption::operator=(*option);
    frame.rect = subControlRect(CC_GroupBox, option, SC_GroupBoxFrame, widget);
    drawPrimitive(PE_FrameGroupBox, &frame, painter, widget);
    if (option->text.isEmpty())
        return;
    const QRect label = subControlRect(CC_GroupBox, option, SC_GroupBoxLabel, widget);
    // Must follow the frame: the fill erases the stretch of line behind the caption.
    painter->fillRect(label, option->palette.window());
    drawItemText(painter, label.adjusted(captionPadding, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                 option->palette, option->state & State_Enabled, option->text, QPalette::WindowText);
}

QRect FrameStyle::subControlRect(ComplexControl control, const QStyleOptionComplex *option, SubControl sub,
                                   const QWidget *widget) const
{
    const auto *group = qstyleoption_cast<const QStyleOptionGroupBox *>(option);
    if (control != CC_GroupBox || !group)
        return QProxyStyle::subControlRect(control, option, sub, widget);
    const QFontMetrics &metrics = option->fontMetrics;
    // The line runs through the caption's middle. With a height of 15 it lies at 7, and the
    // contents start at 7 + (15 - 7 + 2) = 17; without a caption they also start at 17, below a
    // line at 0.
    const int lineY = group->text.isEmpty() ? 0 : metrics.height() / 2;
    const QRect frame = option->rect.adjusted(0, lineY, 0, 0);
    switch (sub) {
    case SC_GroupBoxFrame:
        return frame;
    case SC_GroupBoxContents:
        return frame.adjusted(2, metrics.height() - lineY + 2, -2, -2);
    case SC_GroupBoxLabel: {
        // A 60-pixel bold caption struck twice needs 61, so the label is 65 wide and starts at 6,
        // which puts the text at 8.
        const int width = metrics.horizontalAdvance(group->text) + extraWidth(widget ? widget->font() : QFont());
        return {option->rect.left() + captionIndent - captionPadding, option->rect.top(),
                width + 2 * captionPadding, metrics.height()};
    }
    default:
        return {};
    }
}

// A printer's overstrike: the strokes twice, a pixel apart, so the text
// grows by that one pixel only. Laid out once for both strokes: shaping is
// most of a text's cost. A mnemonic's ampersand needs the toolkit's own
// text drawing, twice.
void FrameStyle::drawItemText(QPainter *painter, const QRect &rect, int flags, const QPalette &palette,
                                bool enabled, const QString &text, QPalette::ColorRole textRole) const
{
    if (extraWidth(painter->font()) == 0 || text.isEmpty())
        return QProxyStyle::drawItemText(painter, rect, flags, palette, enabled, text, textRole);
    if (text.contains(u'&')) {
        QProxyStyle::drawItemText(painter, rect, flags, palette, enabled, text, textRole);
        return QProxyStyle::drawItemText(painter, rect.translated(1, 0), flags, palette, enabled, text, textRole);
    }
    QStaticText laidOut(text);
    laidOut.setTextFormat(Qt::PlainText);
    laidOut.prepare(painter->transform(), painter->font());
    // Flags also carries text options, which alignedRect does not take.
    const auto alignment = Qt::Alignment(flags) & (Qt::AlignHorizontal_Mask | Qt::AlignVertical_Mask);
    // The size leaves out the second stroke: text 40 wide centred in 100 is struck at 30 and 31.
    const QRect place = alignedRect(Qt::LeftToRight, alignment, laidOut.size().toSize(), rect);
    const QPen savedPen = painter->pen();
    if (textRole != QPalette::NoRole)
        painter->setPen(QPen(palette.brush(textRole), savedPen.widthF()));
    painter->drawStaticText(place.topLeft(), laidOut);
    painter->drawStaticText(place.topLeft() + QPoint(1, 0), laidOut);
    painter->setPen(savedPen);
}

} // namespace kelvor
