#pragma once

#include <QProxyStyle>

namespace kelvor {

// Group boxes framed by an etched line on their own colour, as a Windows
// group box is; the default style would tint the inside of the frame.
class TRamecekStyl : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget) const override;
};

} // namespace kelvor
