// For the start-up benchmark: with ZARVO_REPORT_SHOWN=1 the process writes one line to stderr once its
// first window is on screen with its contents drawn: "shown <microseconds since the epoch>".
#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWindow>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace zarvo::standin::qt {

class ShownReport : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* window = qobject_cast<QWindow*>(watched);
        if (event->type() == QEvent::Expose && window && window->isExposed() && !reported_) {
            reported_ = true;
            // Widgets draw and flush while the expose is handled; the line follows once that is done.
            QTimer::singleShot(0, this, [this] {
                long long us = std::chrono::duration_cast<std::chrono::microseconds>(
                                   std::chrono::system_clock::now().time_since_epoch()).count();
                std::fprintf(stderr, "shown %lld\n", us);
                std::fflush(stderr);
                QCoreApplication::instance()->removeEventFilter(this);
            });
        }
        return false;
    }

private:
    bool reported_ = false;
};

// Call once the application object exists; does nothing unless the variable asks for it.
inline void reportFirstShownIfAsked(QCoreApplication& app) {
    const char* asked = std::getenv("ZARVO_REPORT_SHOWN");
    if (asked && std::strcmp(asked, "1") == 0) app.installEventFilter(new ShownReport(&app));
}

}  // namespace zarvo::standin::qt
