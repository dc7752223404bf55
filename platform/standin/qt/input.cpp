// The Qt view's input: the user's keys, clicks, menu choices and close requests go into the model's queue, as a
// display's would on Windows; the widgets themselves act on none of it.
#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

#include "codepage.h"
#include "peer.h"

namespace zarvo::standin::qt {

namespace {

UINT virtualKeyOf(const QKeyEvent* event) {
    int key = event->key();
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return static_cast<UINT>('0' + (key - Qt::Key_0));
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return static_cast<UINT>('A' + (key - Qt::Key_A));
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12) return static_cast<UINT>(VK_F1 + (key - Qt::Key_F1));
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return VK_TAB;
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Delete: return VK_DELETE;
    case Qt::Key_Insert: return VK_INSERT;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_Menu: return VK_APPS;
    default: return event->text().isEmpty() ? 0 : 0xBA;  // some punctuation key; its character says the rest
    }
}

}  // namespace

void QtPeer::post(UINT message, HWND target, WPARAM wParam, LPARAM lParam) { model_.postInput(InputEvent{message, target, wParam, lParam}); }

bool QtPeer::blockedByModal(HWND handle) {
    Window* top = model_.topLevelOf(handle);
    return top && !top->enabledFlag();
}

bool QtPeer::keyEvent(QKeyEvent* event, bool press) {
    unsigned modifiers = (event->modifiers() & Qt::ShiftModifier ? kShift : 0) | (event->modifiers() & Qt::ControlModifier ? kControl : 0) |
                         (event->modifiers() & Qt::AltModifier ? kAlt : 0);
    UINT key = virtualKeyOf(event);
    if (key == 0 || (!press && event->isAutoRepeat())) return true;  // Shift, Ctrl and the like on their own
    char character = 0;
    if (press && (modifiers & kControl) && key >= 'A' && key <= 'Z') character = static_cast<char>(key - 'A' + 1);
    else if (press && !event->text().isEmpty()) character = codepage::fromUnicode(event->text().toUcs4().front());
    // Alt turns a key into a system key; bit 29 of lParam says Alt was held, 30 and 31 a repeat and a release.
    bool system = (modifiers & kAlt) && !(modifiers & kControl);
    LPARAM lParam = 1 | (system ? 1 << 29 : 0) | (press && event->isAutoRepeat() ? 1 << 30 : 0) | (press ? 0 : static_cast<LPARAM>(3u << 30));
    UINT message = press ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
    model_.postInput(InputEvent{message, nullptr, key, lParam, character, modifiers});
    return true;
}

bool QtPeer::mouseEvent(HWND handle, const Window& w, QEvent* event) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (blockedByModal(handle)) {
        // As on Windows, a click on the owner of a modal box brings the box forward.
        if (event->type() == QEvent::MouseButtonPress) {
            QApplication::beep();
            if (QWidget* active = widgets_.value(model_.activeWindow())) {
                active->raise();
                active->activateWindow();
            }
        }
        return true;
    }
    if (mouse->button() == Qt::LeftButton && w.kind == ControlKind::Button && !w.groupBox()) {
        UINT message = event->type() == QEvent::MouseButtonRelease ? WM_LBUTTONUP
                       : event->type() == QEvent::MouseButtonDblClick ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN;
        QPoint at = mouse->position().toPoint();
        post(message, handle, 0, MAKELPARAM(at.x(), at.y()));
        return true;
    }
    return w.kind == ControlKind::Edit && mouse->button() == Qt::MiddleButton;  // no selection paste
}

bool QtPeer::eventFilter(QObject* watched, QEvent* event) {
    auto found = handles_.constFind(watched);
    Window* w = found == handles_.constEnd() ? nullptr : model_.find(*found);
    if (!w) return false;
    HWND handle = w->handle;
    bool window = w->topLevel() && watched == widgets_.value(handle);
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        return blockedByModal(handle) || keyEvent(static_cast<QKeyEvent*>(event), event->type() == QEvent::KeyPress);
    case QEvent::ShortcutOverride:
        // Keys go to the model, except Alt with a letter, which the menu bar's mnemonics want.
        if (static_cast<QKeyEvent*>(event)->modifiers() & Qt::AltModifier) return false;
        event->accept();
        return true;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
        return mouseEvent(handle, *w, event);
    case QEvent::ContextMenu: {
        // To the control under the pointer: a field opens its edit menu, anything else the window's system menu.
        QPoint at = static_cast<QContextMenuEvent*>(event)->globalPos();
        if (!blockedByModal(handle)) post(WM_CONTEXTMENU, handle, reinterpret_cast<WPARAM>(handle), MAKELPARAM(at.x(), at.y()));
        return true;
    }
    case QEvent::Drop:
    case QEvent::DragEnter:
    case QEvent::InputMethod:
        return w->kind == ControlKind::Edit;
    case QEvent::FocusIn:
        if (!applying_ && !w->topLevel() && !blockedByModal(handle)) model_.userFocus(handle);
        return false;
    case QEvent::WindowActivate:
        if (window) model_.userActivated(handle);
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
