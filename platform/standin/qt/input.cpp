// The Qt view's input for the model: the keys the dialog manager and the program act on (into the model's queue, as
// a display's would on Windows), a right-click beside the fields, and where the user put the focus, activated or
// minimised a window. The widgets act on the rest themselves; a window whose modal box is open takes nothing.
#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QWidget>

#include "peer.h"

namespace zarvo::standin::qt {

namespace {

// The keys the model acts on; 0 for any other.
UINT virtualKeyOf(const QKeyEvent* event) {
    int key = event->key();
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12) return static_cast<UINT>(VK_F1 + (key - Qt::Key_F1));
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return VK_TAB;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Space: return VK_SPACE;
    default: return 0;
    }
}

// What a field leaves to the dialog manager: Tab, Enter, Esc, the layout keys, and Alt+F4 and Alt+Space. It edits
// with every other key itself, the menu key and Shift+F10 for its menu among them.
bool dialogKeyInField(UINT key, Qt::KeyboardModifiers modifiers) {
    bool alt = modifiers & Qt::AltModifier;
    return key == VK_TAB || key == VK_RETURN || key == VK_ESCAPE || (key >= VK_F1 && key <= VK_F4) || (alt && key == VK_SPACE);
}

}  // namespace

void QtPeer::post(UINT message, HWND target, WPARAM wParam, LPARAM lParam) { model_.postInput(InputEvent{message, target, wParam, lParam}); }

bool QtPeer::blockedByModal(HWND handle) {
    Window* top = model_.topLevelOf(handle);
    return top && !top->enabledFlag();
}

bool QtPeer::keyEvent(QObject* watched, QKeyEvent* event, bool press) {
    const Window* w = windowOf(watched);
    UINT key = virtualKeyOf(event);
    if (w && w->kind == ControlKind::Edit && !dialogKeyInField(key, event->modifiers())) return false;
    // A key a field left alone comes to the controls around it as well: the model had its chance.
    if (watched != QApplication::focusWidget() && QApplication::focusWidget() && windowOf(QApplication::focusWidget())) return true;
    if (key == 0 || (!press && event->isAutoRepeat())) return true;  // Shift, Ctrl and the like on their own
    unsigned modifiers = (event->modifiers() & Qt::ShiftModifier ? kShift : 0) | (event->modifiers() & Qt::ControlModifier ? kControl : 0) |
                         (event->modifiers() & Qt::AltModifier ? kAlt : 0);
    // Alt turns a key into a system key; bit 29 of lParam says Alt was held, 30 and 31 a repeat and a release.
    bool system = (modifiers & kAlt) && !(modifiers & kControl);
    LPARAM lParam = 1 | (system ? 1 << 29 : 0) | (press && event->isAutoRepeat() ? 1 << 30 : 0) | (press ? 0 : static_cast<LPARAM>(3u << 30));
    UINT message = press ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
    model_.postInput(InputEvent{message, nullptr, key, lParam, modifiers});
    return true;
}

bool QtPeer::eventFilter(QObject* watched, QEvent* event) {
    auto found = handles_.constFind(watched);
    Window* w = found == handles_.constEnd() ? nullptr : model_.find(*found);
    if (!w) return false;
    HWND handle = w->handle;
    bool window = w->topLevel() && watched == widgetOf(handle);
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        return blockedByModal(handle) || keyEvent(watched, static_cast<QKeyEvent*>(event), event->type() == QEvent::KeyPress);
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
        // As on Windows, a click on the owner of a modal box brings the box forward.
        if (!blockedByModal(handle)) return false;
        if (event->type() == QEvent::MouseButtonPress) {
            QApplication::beep();
            if (QWidget* active = widgetOf(model_.activeWindow())) {
                active->raise();
                active->activateWindow();
            }
        }
        return true;
    case QEvent::ContextMenu: {
        // A field opens its own menu; anywhere else the window's system menu opens.
        if (w->kind == ControlKind::Edit) return blockedByModal(handle);
        QPoint at = static_cast<QContextMenuEvent*>(event)->globalPos();
        if (!blockedByModal(handle)) post(WM_CONTEXTMENU, handle, reinterpret_cast<WPARAM>(handle), MAKELPARAM(at.x(), at.y()));
        return true;
    }
    case QEvent::FocusIn:
        if (w->topLevel()) return false;
        applyAccessible(*w, static_cast<QWidget*>(watched), true);
        if (!applying_ && !blockedByModal(handle)) model_.setFocus(handle);
        return false;
    case QEvent::WindowActivate:
        if (window) model_.activate(handle);
        return false;
    case QEvent::WindowStateChange:
        if (window) model_.userMinimized(handle, static_cast<QWidget*>(watched)->isMinimized());
        return false;
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
        if (window) rememberFrame(static_cast<QWidget*>(watched));
        return false;
    default:
        return false;
    }
}

}  // namespace zarvo::standin::qt
