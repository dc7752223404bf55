// Build tool: writes the program icon (the icon built into the stand-in) as PNG files for desktop environments.
// Usage: zarvo_icon_export <directory> <size>...   writes <directory>/<size>x<size>/apps/zarvo-address.png, as the
// desktop's icon theme lays them out
#include <QDir>
#include <QGuiApplication>
#include <QImage>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "icon.h"

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <directory> <size>...\n", argv[0]);
        return 2;
    }
    const std::vector<QImage> images = zarvo::standin::qt::programIconImages();
    if (images.empty()) {
        std::fprintf(stderr, "zarvo_icon_export: the program's resources hold no icon that can be read\n");
        return 1;
    }
    for (int a = 2; a < argc; ++a) {
        int size = QString(argv[a]).toInt();
        // The picture drawn for that size, else the largest one scaled to it.
        auto drawn = std::find_if(images.begin(), images.end(), [size](const QImage& image) { return image.width() == size; });
        auto largest = std::max_element(images.begin(), images.end(), [](const QImage& a, const QImage& b) { return a.width() < b.width(); });
        QImage out = drawn != images.end() ? *drawn : largest->scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        QString dir = QString("%1/%2x%2/apps").arg(argv[1]).arg(size);
        if (!QDir().mkpath(dir) || !out.save(dir + "/zarvo-address.png", "PNG")) {
            std::fprintf(stderr, "zarvo_icon_export: cannot write %s\n", qPrintable(dir));
            return 1;
        }
    }
    return 0;
}
