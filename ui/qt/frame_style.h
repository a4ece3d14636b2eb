#pragma once

#include <QProxyStyle>

class QStyleOptionGroupBox;

namespace kelvor {

// How the window's controls draw what differs from the toolkit's own look:
// group boxes framed by an etched line on their own colour with the caption
// set into the top edge, as a Windows group box is; a dotted focus rectangle
// in the text colour on radio buttons and check boxes, and their captions
// in that colour too; and, for a face whose
// bold barely differs from its regular, bold text struck twice a pixel apart.
class FrameStyle : public QProxyStyle {
public:
    // How far the caption's text starts from the frame's left edge, and the
    // background it carries on either side to interrupt the line.
    static constexpr int captionIndent = 8;
    static constexpr int captionPadding = 2;

    explicit FrameStyle(bool emboldens);

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget) const override;
    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                            const QWidget *widget) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex *option, SubControl sub,
                         const QWidget *widget) const override;
    void drawItemText(QPainter *painter, const QRect &rect, int flags, const QPalette &palette, bool enabled,
                      const QString &text, QPalette::ColorRole textRole) const override;

    // The extra width a text takes in font when drawn by this style.
    int extraWidth(const QFont &font) const;

private:
    void drawGroupBox(const QStyleOptionGroupBox *option, QPainter *painter, const QWidget *widget) const;
    void drawFocusRect(const QStyleOption *option, QPainter *painter) const;

    bool emboldens;
};

} // namespace kelvor
