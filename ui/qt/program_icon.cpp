#include "program_icon.h"

#include "icon_pixels.h"

#include <QIconEngine>
#include <QPainter>

#include <map>
#include <span>

namespace kelvor {

namespace {

// The sizes a window carries come as pixels in the executable: the window
// system takes them at the first show, and a PNG would have Qt decode them
// and first read the metadata of every image-format plugin. The large
// picture stays a PNG, decoded only when something asks for that size.
class ProgramIcon : public QIconEngine {
public:
    QIconEngine *clone() const override { return new ProgramIcon(*this); }

    QPixmap pixmap(const QSize &size, QIcon::Mode, QIcon::State) override
    {
        const int picked = pick(size);
        QPixmap &made = pixmaps[picked];
        if (made.isNull())
            made = load(picked);
        if (made.size() == size || size.width() > picked || size.height() > picked)
            return made;
        return made.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        painter->drawPixmap(rect, pixmap(rect.size(), mode, state));
    }

    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override
    {
        const int picked = pick(size);
        return size.width() > picked || size.height() > picked ? QSize(picked, picked) : size;
    }

    // What an X11 window carries as its icon; it takes every size listed.
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override
    {
        QList<QSize> sizes;
        for (const IconPixels &pixels : builtIn())
            sizes.append({pixels.size, pixels.size});
        return sizes;
    }

private:
    static constexpr int largest = 256;

    static std::span<const IconPixels> builtIn() { return {iconPixels, iconPixelsCount}; }

    // The smallest picture at least as large as asked, else the largest.
    static int pick(const QSize &size)
    {
        for (const IconPixels &pixels : builtIn()) {
            if (pixels.size >= size.width() && pixels.size >= size.height())
                return pixels.size;
        }
        return largest;
    }

    static QPixmap load(int size)
    {
        for (const IconPixels &pixels : builtIn()) {
            if (pixels.size == size)
                return QPixmap::fromImage(
                    QImage(pixels.rgba, size, size, QImage::Format_RGBA8888_Premultiplied));
        }
        return QPixmap(QStringLiteral(":/ikona/%1.png").arg(largest));
    }

    std::map<int, QPixmap> pixmaps;
};

} // namespace

QIcon programIcon()
{
    return QIcon(new ProgramIcon);
}

} // namespace kelvor
