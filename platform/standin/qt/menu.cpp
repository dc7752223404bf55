// The Qt view of the model's menus: a dialog's menu bar and the system menu, read from the model each time they open,
// a choice going back to the model as WM_COMMAND or WM_SYSCOMMAND.
#include <QMenu>
#include <QMenuBar>
#include <QWidget>

#include "peer.h"

namespace zarvo::standin::qt {

void QtPeer::fillMenu(QMenu* into, HMENU handle, HWND window, UINT message) {
    Menu* menu = model_.findMenu(handle);
    if (!menu) return;
    for (const MenuItem& item : menu->items) {
        if (item.type == MFT_SEPARATOR) {
            into->addSeparator();
        } else if (item.popup) {
            QMenu* popup = into->addMenu(fromModel(item.text));
            popup->setEnabled(!(item.state & MFS_GRAYED));
            fillMenu(popup, item.popup, window, message);
        } else {
            QAction* action = into->addAction(fromModel(item.text));
            action->setEnabled(!(item.state & MFS_GRAYED));
            // Only a checked item shows a mark, as on Windows.
            action->setCheckable(item.state & MFS_CHECKED);
            action->setChecked(item.state & MFS_CHECKED);
            if (item.state & MFS_DEFAULT) into->setDefaultAction(action);
            connect(action, &QAction::triggered, this, [this, window, id = item.id, message] { post(message, window, id); });
        }
    }
}

void QtPeer::rebuildMenuBar(HWND handle) {
    Window* w = model_.find(handle);
    auto found = tops_.find(handle);
    if (!w || found == tops_.end() || !found->menuBar) return;
    QMenuBar* bar = found->menuBar;
    bar->clear();
    Menu* menu = model_.findMenu(w->dialog().menu);
    if (!menu) return;
    // A menu bar here holds popups; each one's items are read from the model as it opens, check marks included.
    for (const MenuItem& item : menu->items) {
        if (!item.popup) continue;
        QMenu* popup = bar->addMenu(fromModel(item.text));
        popup->setEnabled(!(item.state & MFS_GRAYED));
        connect(popup, &QMenu::aboutToShow, this, [this, popup, source = item.popup, handle] {
            popup->clear();
            fillMenu(popup, source, handle, WM_COMMAND);
        });
        fillMenu(popup, item.popup, handle, WM_COMMAND);
    }
}

void QtPeer::showSystemMenu(HWND handle, POINT at) {
    QWidget* window = widgetOf(handle);
    HMENU menu = model_.systemMenu(handle);
    if (!window || !menu) return;
    QMenu popup(window);
    fillMenu(&popup, menu, handle, WM_SYSCOMMAND);
    popup.exec(QPoint(at.x, at.y));
}

}  // namespace zarvo::standin::qt
