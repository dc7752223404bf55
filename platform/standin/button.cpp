// The model's buttons: push buttons, auto check boxes, auto radio buttons and group boxes; clicks and Space.
#include "model.h"

namespace zarvo::standin {

LRESULT Model::buttonProcedure(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    Window& w = *find(handle);
    bool checkable = w.checkBox() || w.radioButton();
    switch (message) {
    case BM_GETCHECK:
        return checkable ? w.button().check : BST_UNCHECKED;
    case BM_SETCHECK:
        if (checkable && w.button().check != (wParam & BST_CHECKED)) {
            w.button().check = wParam & BST_CHECKED;
            notify(handle, Change::Check);
        }
        return 0;
    case BM_CLICK:
        // As a click of the mouse: the button takes the focus, then acts.
        if (w.enabledFlag() && !w.groupBox()) {
            setFocus(handle);
            if (find(handle)) clickButton(handle);
        }
        return 0;
    case WM_KEYDOWN:
        if (wParam == VK_SPACE && !w.groupBox()) setPushed(handle, true);
        return 0;
    case WM_KEYUP:
        if (wParam == VK_SPACE && w.button().pushed) {
            setPushed(handle, false);
            clickButton(handle);
        }
        return 0;
    default:
        return defaultProcedure(handle, message, wParam, lParam);
    }
}

void Model::setPushed(HWND button, bool pushed) {
    Window* w = find(button);
    if (w && w->button().pushed != pushed) {
        w->button().pushed = pushed;
        notify(button, Change::Pushed);
    }
}

void Model::clickButton(HWND button) {
    Window& w = *find(button);
    // An auto button changes its own state first; the parent hears of the click afterwards.
    if (w.checkBox()) send(button, BM_SETCHECK, w.button().check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED, 0);
    if (w.radioButton()) {
        for (HWND other : groupOf(button)) {
            if (other != button && find(other)->radioButton()) send(other, BM_SETCHECK, BST_UNCHECKED, 0);
        }
        send(button, BM_SETCHECK, BST_CHECKED, 0);
    }
    notifyParent(button, BN_CLICKED);
}

}  // namespace zarvo::standin

using zarvo::standin::model;

extern "C" {

BOOL WINAPI CheckRadioButton(HWND dialog, int firstId, int lastId, int checkId) {
    zarvo::standin::Window* d = model().find(dialog);
    if (!d) return FALSE;
    for (HWND child : d->children) {
        int id = model().find(child)->id;
        if (id >= firstId && id <= lastId) model().send(child, BM_SETCHECK, id == checkId ? BST_CHECKED : BST_UNCHECKED, 0);
    }
    return TRUE;
}

BOOL WINAPI CheckDlgButton(HWND dialog, int id, UINT check) {
    HWND button = model().dialogItem(dialog, id);
    if (button) model().send(button, BM_SETCHECK, check, 0);
    return button != nullptr;
}

}  // extern "C"
