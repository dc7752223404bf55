// What the Qt view tells assistive technology (AT-SPI on Linux desktops) beyond what Qt's own widgets tell: that a
// dialog's window is a window (the main one) or a dialog (a box it opens), not a bare widget.
#include <QAccessible>
#include <QAccessibleWidget>

#include "peer.h"

namespace zarvo::standin::qt {

namespace {

class WindowAccessible : public QAccessibleWidget {
public:
    explicit WindowAccessible(DialogWindow* window) : QAccessibleWidget(window, QAccessible::Window) {}

    QAccessible::Role role() const override {
        const Window* w = model().find(static_cast<DialogWindow*>(widget())->handle);
        return w && w->owner ? QAccessible::Dialog : QAccessible::Window;
    }
};

QAccessibleInterface* viewFactory(const QString& className, QObject* object) {
    // Asked for each class of the object from its own up: answered for the first.
    auto* window = dynamic_cast<DialogWindow*>(object);
    return window && className == QString::fromLatin1(object->metaObject()->className()) ? new WindowAccessible(window) : nullptr;
}

}  // namespace

void QtPeer::installAccessibility() { QAccessible::installFactory(viewFactory); }

void QtPeer::removeAccessibility() { QAccessible::removeFactory(viewFactory); }

}  // namespace zarvo::standin::qt
