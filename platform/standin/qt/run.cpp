// The Linux program's run: its Qt application and view around the program's own WinMain (application.h).
#include "application.h"

#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "peer.h"
#include "report_shown.h"
#include "winsys.h"

namespace {

int g_signalPipe[2] = {-1, -1};

// Told to end (logout, kill, Ctrl+C): the main window closes as by its close button, so the settings are
// saved on the way out. A second request ends the process at once.
void onTerminate(int signal) {
    static volatile std::sig_atomic_t requested = 0;
    if (requested) {
        std::signal(signal, SIG_DFL);
        std::raise(signal);
        return;
    }
    requested = 1;
    char byte = 1;
    if (write(g_signalPipe[1], &byte, 1) < 0) {
        // nothing more can be done inside a signal handler
    }
}

// Without a display Qt would abort; a plain word on what to do serves better.
void onQtMessage(QtMsgType type, const QMessageLogContext&, const QString& message) {
    std::fprintf(stderr, "%s\n", qPrintable(message));
    if (type == QtFatalMsg) {
        std::fprintf(stderr, "zarvo-address: the window cannot be shown here. Start it from a desktop session, or under a "
                             "virtual display: xvfb-run -a zarvo-address\n");
        std::_Exit(1);
    }
}

}  // namespace

namespace zarvo::standin::qt {

int runProgram(int argc, char** argv, const std::function<void(QApplication&, QtPeer&)>& ready) {
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") && !std::getenv("QT_QPA_PLATFORM")) {
        std::fprintf(stderr,
                     "zarvo-address: no display to show the window on (neither DISPLAY nor WAYLAND_DISPLAY is set).\n"
                     "Start it from a desktop session, or under a virtual display: xvfb-run -a zarvo-address\n");
        return 1;
    }
    qInstallMessageHandler(onQtMessage);
    QApplication::setApplicationName("Zarvo Address");
    QApplication::setOrganizationName("Kestrane");
    QApplication::setDesktopFileName("zarvo-address");
    std::unique_ptr<QApplication> app = createApplication(argc, argv);
    qInstallMessageHandler(nullptr);
    app->setQuitOnLastWindowClosed(false);  // the program decides when it ends
    reportFirstShownIfAsked(*app);

    QtPeer peer;
    model().setPeer(&peer);

    if (pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) == 0) {
        auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, app.get());
        QObject::connect(notifier, &QSocketNotifier::activated, &peer, [&peer] {
            char byte;
            while (read(g_signalPipe[0], &byte, 1) > 0) {
            }
            peer.closeMainWindows();
        });
        for (int signal : {SIGTERM, SIGINT, SIGHUP}) std::signal(signal, onTerminate);
    }
    if (ready) ready(*app, peer);

    std::string commandLine;
    for (int i = 1; i < argc; ++i) commandLine += (i > 1 ? " " : "") + std::string(argv[i]);
    int code = WinMain(GetModuleHandleA(nullptr), nullptr, commandLine.data(), SW_SHOWNORMAL);
    model().setPeer(nullptr);
    return code;
}

}  // namespace zarvo::standin::qt

