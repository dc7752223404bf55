// The program's icon, read from the .ico the resource reader rebuilds from the icon group.
#include "icon.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>

#include "resources.h"

namespace zarvo::standin::qt {

std::vector<QImage> programIconImages() {
    std::vector<QImage> images;
    const auto& icons = rc::programResources().icons;
    if (icons.empty()) return images;
    const std::vector<unsigned char>& ico = icons.begin()->second.bytes;
    QByteArray bytes(reinterpret_cast<const char*>(ico.data()), static_cast<qsizetype>(ico.size()));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "ico");
    for (int i = 0; i < reader.imageCount() && reader.jumpToImage(i); ++i) {
        QImage image = reader.read();
        if (!image.isNull()) images.push_back(image);
    }
    return images;
}

}  // namespace zarvo::standin::qt
