// What the Qt view tells assistive technology (AT-SPI on Linux desktops) about the buttons and windows, from the model:
// a radio button is a radio button even though Qt's own grouping is off, names come from the model's texts, an action
// (press, toggle) is a click that goes through the model's queue like the mouse's, so the model decides what changes,
// and a dialog is a window (the main one) or a dialog (a box it opens), not a bare widget.
#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>

#include "peer.h"

namespace zarvo::standin::qt {

namespace {

QtPeer* g_peer = nullptr;

class ButtonAccessible : public QAccessibleWidget {
public:
    ButtonAccessible(QWidget* widget, QtPeer& peer) : QAccessibleWidget(widget, QAccessible::Button), peer_(peer) {}

    QAccessible::Role role() const override {
        const Window* w = modelWindow();
        if (w && w->radioButton()) return QAccessible::RadioButton;
        if (w && w->checkBox()) return QAccessible::CheckBox;
        if (w && w->groupBox()) return QAccessible::Grouping;
        return QAccessible::Button;
    }

    QString text(QAccessible::Text kind) const override {
        const Window* w = modelWindow();
        if (kind != QAccessible::Name || !w || !widget()->accessibleName().isEmpty()) return QAccessibleWidget::text(kind);
        // The text as one line, as a screen reader speaks it; the view's line breaks are only where it wraps.
        return plainText(w->text, true).replace('\n', ' ').simplified();
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        if (const Window* w = modelWindow(); w && (w->checkBox() || w->radioButton())) {
            state.checkable = true;
            state.checked = w->button().check == BST_CHECKED;
        }
        if (const Window* w = modelWindow(); w && w->button().pushed) state.pressed = true;
        return state;
    }

    QStringList actionNames() const override {
        QStringList names;
        const Window* w = modelWindow();
        if (w && !w->groupBox() && widget()->isEnabled()) names << (w->checkBox() || w->radioButton() ? toggleAction() : pressAction());
        return names + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& action) override {
        const Window* w = modelWindow();
        if (w && (action == pressAction() || action == toggleAction())) {
            peer_.postClick(w->handle);
            return;
        }
        QAccessibleWidget::doAction(action);
    }

    QStringList keyBindingsForAction(const QString& action) const override {
        return action == pressAction() || action == toggleAction() ? QStringList{} : QAccessibleWidget::keyBindingsForAction(action);
    }

private:
    const Window* modelWindow() const { return peer_.windowOf(object()); }

    QtPeer& peer_;
};

class WindowAccessible : public QAccessibleWidget {
public:
    WindowAccessible(QWidget* widget, QtPeer& peer) : QAccessibleWidget(widget, QAccessible::Window), peer_(peer) {}

    QAccessible::Role role() const override {
        const Window* w = peer_.windowOf(object());
        return w && w->owner ? QAccessible::Dialog : QAccessible::Window;
    }

private:
    QtPeer& peer_;
};

QAccessibleInterface* viewFactory(const QString& className, QObject* object) {
    // Asked for each class of the object from its own up; the program's buttons and windows are answered once.
    auto* widget = qobject_cast<QWidget*>(object);
    if (!g_peer || !widget || className != QString::fromLatin1(object->metaObject()->className()) || !g_peer->ownsWidget(widget)) return nullptr;
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) return new ButtonAccessible(button, *g_peer);
    if (widget->isWindow()) return new WindowAccessible(widget, *g_peer);
    return nullptr;
}

}  // namespace

void QtPeer::installAccessibility() {
    g_peer = this;
    QAccessible::installFactory(viewFactory);
}

void QtPeer::removeAccessibility() {
    QAccessible::removeFactory(viewFactory);
    g_peer = nullptr;
}

}  // namespace zarvo::standin::qt
