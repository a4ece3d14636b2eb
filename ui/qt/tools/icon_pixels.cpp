// Build tool: the icon's small PNGs as premultiplied RGBA bytes in a C++
// source (see icon_pixels.h), so the program decodes no image to show its
// window icon.
// Usage: icon_pixels OUT.cpp PNG...   (square PNGs, smallest first)
#include <QFile>
#include <QImage>
#include <QTextStream>

#include <cstdio>

int main(int argc, char *argv[])
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: icon_pixels OUT.cpp PNG...\n");
        return 2;
    }
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        std::fprintf(stderr, "icon_pixels: cannot write %s\n", argv[1]);
        return 1;
    }
    QTextStream out(&file);
    out << "// Made by ui/qt/tools/icon_pixels.cpp from the icon's PNGs.\n"
           "#include \"icon_pixels.h\"\n\n#include <iterator>\n\nnamespace kelvor {\n\nnamespace {\n";
    QStringList entries;
    for (int i = 2; i < argc; ++i) {
        const QImage image =
            QImage(QString::fromLocal8Bit(argv[i])).convertToFormat(QImage::Format_RGBA8888_Premultiplied);
        if (image.isNull() || image.width() != image.height()) {
            std::fprintf(stderr, "icon_pixels: %s is no square image\n", argv[i]);
            return 1;
        }
        const int size = image.width();
        out << "\nconst unsigned char pixels" << size << "[] = {";
        for (int y = 0; y < size; ++y) {
            const uchar *line = image.constScanLine(y);
            out << "\n   ";
            for (int x = 0; x < size * 4; ++x)
                out << ' ' << line[x] << ',';
        }
        out << "\n};\n";
        entries << QStringLiteral("{%1, pixels%1}").arg(size);
    }
    out << "\n} // namespace\n\nconst IconPixels iconPixels[] = {" << entries.join(QStringLiteral(", "))
        << "};\nconst std::size_t iconPixelsCount = std::size(iconPixels);\n\n} // namespace kelvor\n";
    return 0;
}
