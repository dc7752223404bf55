// The Qt application of the Linux program.
#pragma once

#include <QApplication>

#include <memory>

namespace zarvo::standin::qt {

// The program takes no command-line options, and Qt's own (-reverse, -style, -platform and the rest) would act on its
// window: Qt is handed the program's name only, whatever else argv holds.
std::unique_ptr<QApplication> createApplication(int argc, char** argv);

}  // namespace zarvo::standin::qt
