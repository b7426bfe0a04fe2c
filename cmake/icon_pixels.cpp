// Build tool: writes a C++ source that holds the pixels of the program icon's square drawings, so that the
// program shows its icon without decoding image files at every start.
//
//   icon_pixels <output.cpp> <drawing.png>...
#include <QCoreApplication>
#include <QFile>
#include <QImage>

#include <cstdio>

// Builds the whole source text in memory, one pixel array for each drawing plus a table of widths
// and array names, and opens the output only after the last drawing has been read. A drawing that
// fails therefore leaves an earlier output file as it was. Exit codes are 2 for wrong usage, 1 for
// a failed drawing or write.
int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: icon_pixels <output.cpp> <drawing.png>...\n");
        return 2;
    }
    QByteArray text = "// Made by icon_pixels from the program icon's drawings at build time; not to be edited.\n"
                      "#include \"ui/shell/IconPixels.h\"\n\nnamespace {\n";
    QByteArray table;
    for (int i = 2; i < argc; ++i) {
        // A file that cannot be loaded stays a null image through the conversion; the 32-bit
        // format lets a scan line be read as quint32 below.
        const QImage image =
            QImage(QString::fromLocal8Bit(argv[i])).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        if (image.isNull() || image.width() != image.height()) {
            std::fprintf(stderr, "icon_pixels: %s is no square image\n", argv[i]);
            return 1;
        }
        const QByteArray name = "drawing" + QByteArray::number(i - 2);
        text += "const quint32 " + name + "[] = {";
        for (int y = 0; y < image.height(); ++y) {
            const auto* line = reinterpret_cast<const quint32*>(image.constScanLine(y));
            // Eight pixels a line, zero-padded: 0xff becomes 0x000000ffu.
            for (int x = 0; x < image.width(); ++x)
                text += (x % 8 == 0 ? "\n    0x" : " 0x") + QByteArray::number(line[x], 16).rightJustified(8, '0') +
                        'u' + ',';
        }
        text += "\n};\n";
        table += "        {" + QByteArray::number(image.width()) + ", " + name + "},\n";
    }
    // The table is static because the returned span only points to it.
    text += "} // namespace\n\nstd::span<const IconDrawing> programIconDrawings()\n{\n"
            "    static const IconDrawing drawings[] = {\n" +
            table + "    };\n    return drawings;\n}\n";
    QFile out(QString::fromLocal8Bit(argv[1]));
    // A short write counts as failure too.
    if (!out.open(QIODevice::WriteOnly) || out.write(text) != text.size()) {
        std::fprintf(stderr, "icon_pixels: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
