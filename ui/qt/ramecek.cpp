/*
 * Draws the group box frame itself and leaves every other primitive to the base style.
 */
#include "ramecek.h"

#include <QPainter>
#include <QStyleOption>
#include <qdrawutil.h>

namespace kelvor {

void TRamecekStyl::drawPrimitive(PrimitiveElement element, const QStyleOption *option,
                                 QPainter *painter, const QWidget *widget) const
{
    if (element != PE_FrameGroupBox)
        return QProxyStyle::drawPrimitive(element, option, painter, widget);
    // Sunken, two lines one pixel wide, and no fill.
    qDrawShadeRect(painter, option->rect, option->palette, true, 1, 0);
}

} // namespace kelvor
