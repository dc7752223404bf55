// The Qt application of the Linux program (application.h).
#include "application.h"

namespace zarvo::standin::qt {

std::unique_ptr<QApplication> createApplication(int argc, char** argv) {
    // QApplication keeps both for its whole life.
    static char fallbackName[] = "zarvo-address";
    static char* qtArgv[] = {nullptr, nullptr};
    static int qtArgc = 1;
    qtArgv[0] = argc > 0 && argv && argv[0] ? argv[0] : fallbackName;
    return std::make_unique<QApplication>(qtArgc, qtArgv);
}

}  // namespace zarvo::standin::qt
