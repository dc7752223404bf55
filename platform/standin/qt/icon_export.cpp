// Build tool: writes the program icon (the icon built into the stand-in) as PNG files for desktop environments.
// Usage: zarvo_icon_export <directory> <size>...   writes <directory>/<size>x<size>/zarvo-address.png
#include <QBuffer>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>

#include <cstdio>
#include <vector>

#include "resources.h"

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <directory> <size>...\n", argv[0]);
        return 2;
    }
    // The program's icon: its first icon group, as a file manager on Windows shows it.
    const auto& icons = zarvo::standin::rc::programResources().icons;
    if (icons.empty()) {
        std::fprintf(stderr, "zarvo_icon_export: the program's resources hold no icon\n");
        return 1;
    }
    const zarvo::standin::rc::IconFile* icon = &icons.begin()->second;
    QByteArray bytes(reinterpret_cast<const char*>(icon->bytes.data()), static_cast<int>(icon->bytes.size()));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "ico");
    std::vector<QImage> images;
    for (int i = 0; i < reader.imageCount(); ++i) {
        reader.jumpToImage(i);
        QImage image = reader.read();
        if (!image.isNull()) images.push_back(image);
    }
    if (images.empty()) {
        std::fprintf(stderr, "zarvo_icon_export: cannot read the icon: %s\n", qPrintable(reader.errorString()));
        return 1;
    }
    for (int a = 2; a < argc; ++a) {
        int size = QString(argv[a]).toInt();
        // The picture drawn for that size, else the largest one scaled to it.
        const QImage* best = &images.front();
        for (const QImage& image : images) {
            if (image.width() == size) best = &image;
            else if (best->width() != size && image.width() > best->width()) best = &image;
        }
        QImage out = best->width() == size ? *best : best->scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        QString dir = QString("%1/%2x%2").arg(argv[1]).arg(size);
        if (!QDir().mkpath(dir) || !out.save(dir + "/zarvo-address.png", "PNG")) {
            std::fprintf(stderr, "zarvo_icon_export: cannot write %s\n", qPrintable(dir));
            return 1;
        }
    }
    return 0;
}
