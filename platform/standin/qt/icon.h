// The program's icon as Qt images, for the window's icon and the desktop's icon files alike.
#pragma once

#include <QImage>

#include <vector>

namespace zarvo::standin::qt {

// Every picture of the program's icon, its first icon group as a file manager on Windows shows it;
// none when the resources hold no icon or it cannot be read.
std::vector<QImage> programIconImages();

}  // namespace zarvo::standin::qt
