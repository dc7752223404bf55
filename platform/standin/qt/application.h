// The Qt application of the Linux program, and the program's run inside it.
#pragma once

#include <QApplication>

#include <functional>
#include <memory>

namespace zarvo::standin::qt {

class QtPeer;

// The program takes no command-line options, and Qt's own (-reverse, -style, -platform and the rest) would act on its
// window: Qt is handed the program's name only, whatever else argv holds.
inline std::unique_ptr<QApplication> createApplication(int argc, char** argv) {
    // QApplication keeps both for its whole life.
    static char fallbackName[] = "zarvo-address";
    static char* qtArgv[] = {nullptr, nullptr};
    static int qtArgc = 1;
    qtArgv[0] = argc > 0 && argv && argv[0] ? argv[0] : fallbackName;
    return std::make_unique<QApplication>(qtArgc, qtArgv);
}

// The Linux program: the application and the view around the program's WinMain, which gets the command line as
// Windows would pass it. ready, if given, is called once the view stands and before the program starts.
int runProgram(int argc, char** argv, const std::function<void(QApplication&, QtPeer&)>& ready = nullptr);

}  // namespace zarvo::standin::qt
