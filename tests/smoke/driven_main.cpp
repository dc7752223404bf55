// The Linux program with an input channel for the tests, which the program itself never has: for desktops on which
// no test can type (a headless Wayland compositor injects no keys). Commands come on standard input, one a line;
// what they ask about is answered on standard output, one line each.
//   key NAME   F1 to F4, Tab or Escape pressed and released where the focus is
//   window     "window ID WIDTHxHEIGHT SHOWN": the main window's native window, its size, and how many top-level
//              windows of the program are on screen
//   title      "title FRAME BUTTON...": the frame Qt draws around the main window (its top edge, 0 for none) and the
//              buttons of its title bar
//   close      the main window's close button
#include <QAbstractButton>
#include <QApplication>
#include <QSocketNotifier>
#include <QWidget>
#include <QWindow>

#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>

#include "application.h"
#include "peer.h"
#include "ui/app.h"

namespace {

using zarvo::standin::qt::QtPeer;

void pressKey(const std::string& name) {
    static const std::map<std::string, UINT> keys = {{"F1", VK_F1}, {"F2", VK_F2}, {"F3", VK_F3}, {"F4", VK_F4}, {"Tab", VK_TAB}, {"Escape", VK_ESCAPE}};
    auto found = keys.find(name);
    if (found == keys.end()) return;
    zarvo::standin::model().postInput(zarvo::standin::InputEvent{WM_KEYDOWN, nullptr, found->second, 1});
    zarvo::standin::model().postInput(zarvo::standin::InputEvent{WM_KEYUP, nullptr, found->second, static_cast<LPARAM>(0xC0000001u)});
}

void answer(const std::string& command, QtPeer& peer) {
    QWidget* window = zarvo::g_mainWindow ? peer.widgetOf(zarvo::g_mainWindow) : nullptr;
    if (command.starts_with("key ")) {
        pressKey(command.substr(4));
    } else if (command == "close") {
        peer.closeMainWindows();
    } else if (command == "window" && window && window->windowHandle()) {
        int shown = 0;
        for (QWindow* top : QGuiApplication::topLevelWindows()) shown += top->isVisible() && top->type() != Qt::Popup;
        std::printf("window %p %dx%d %d\n", static_cast<void*>(window->windowHandle()), window->width(), window->height(), shown);
    } else if (command == "title" && window && window->windowHandle()) {
        std::printf("title %d", window->windowHandle()->frameMargins().top());
        if (auto* own = dynamic_cast<zarvo::standin::qt::DialogWindow*>(window); own && own->titleBar) {
            for (QAbstractButton* button : own->titleBar->findChildren<QAbstractButton*>()) std::printf(" %s", qPrintable(button->accessibleName()));
        }
        std::printf("\n");
    } else {
        std::printf("%s: not now\n", command.c_str());
    }
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    return zarvo::standin::qt::runProgram(argc, argv, [](QApplication& app, QtPeer& peer) {
        auto* input = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, &app);
        QObject::connect(input, &QSocketNotifier::activated, &peer, [input, &peer] {
            static std::string pending;
            char buffer[256];
            ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
            if (got <= 0) {
                input->setEnabled(false);
                return;
            }
            pending.append(buffer, static_cast<std::size_t>(got));
            for (std::size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) answer(pending.substr(0, end), peer);
        });
    });
}
