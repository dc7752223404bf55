// For the start-up benchmark: with ZARVO_REPORT_SHOWN=1 the process writes one line to stderr once its
// first window is on screen with its contents drawn: "shown <microseconds since the epoch>".
#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWindow>

#include <chrono>
#include <cstdio>

namespace zarvo::standin::qt {

class ShownReport : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* window = qobject_cast<QWindow*>(watched);
        if (event->type() != QEvent::Expose || !window || !window->isExposed()) return false;
        QCoreApplication::instance()->removeEventFilter(this);
        // Widgets draw and flush while the expose is handled; the line follows once that is done.
        QTimer::singleShot(0, this, [] {
            auto now = std::chrono::system_clock::now().time_since_epoch();
            std::fprintf(stderr, "shown %lld\n", static_cast<long long>(std::chrono::duration_cast<std::chrono::microseconds>(now).count()));
            std::fflush(stderr);
        });
        return false;
    }
};

// Call once the application object exists; does nothing unless the variable asks for it.
inline void reportFirstShownIfAsked(QCoreApplication& app) {
    if (qgetenv("ZARVO_REPORT_SHOWN") == "1") app.installEventFilter(new ShownReport(&app));
}

}  // namespace zarvo::standin::qt
