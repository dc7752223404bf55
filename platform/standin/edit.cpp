// The model's single-line edit control: typing, the caret and selection, the clipboard and undo, its own edit menu.
#include <algorithm>

#include "model.h"
#include "text.h"

namespace zarvo::standin {

LRESULT Model::editProcedure(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    Window& w = *find(handle);
    const EditState& e = w.edit();
    switch (message) {
    case WM_SETTEXT:
        // An edit reports every write of its text, even one that changes nothing.
        setText(handle, lParam ? reinterpret_cast<const char*>(lParam) : "");
        notifyParent(handle, EN_CHANGE);
        return TRUE;
    case WM_CHAR:
        editChar(handle, static_cast<char>(wParam));
        return 0;
    case WM_KEYDOWN:
        editKey(handle, wParam);
        return 0;
    case WM_KEYUP:
        // The menu key and Shift+F10 open the edit menu as a right-click does.
        if (wParam == VK_APPS || (wParam == VK_F10 && (modifiers_ & kShift))) send(handle, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(handle), -1);
        return 0;
    case WM_CONTEXTMENU:
        editContextMenu(handle, lParam);
        return 0;
    case EM_SETSEL: {
        // From the start to the end; an end of -1 is the end of the text, a start of -1 only takes the selection away.
        int from = static_cast<int>(wParam), to = static_cast<int>(lParam);
        int length = static_cast<int>(w.text.size());
        if (from == -1) editSelect(handle, e.caret, e.caret);
        else editSelect(handle, from, to == -1 ? length : to);
        return 0;
    }
    case EM_REPLACESEL:
        editInsert(handle, lParam ? reinterpret_cast<const char*>(lParam) : "");
        return 0;
    case WM_LBUTTONDOWN: {
        setFocus(handle);
        // The caret goes between the characters nearest the click.
        int charWidth = std::max(1, find(w.parent)->dialog().base.x);
        int at = (static_cast<short>(LOWORD(lParam)) - 3 + charWidth / 2) / charWidth;
        editSelect(handle, at, at);
        return 0;
    }
    case WM_COPY:
    case WM_CUT:
    case WM_CLEAR:
    case WM_PASTE:
    case WM_UNDO:
        return editClipboard(handle, message);
    default:
        return defaultProcedure(handle, message, wParam, lParam);
    }
}

// Copy, cut, clear, paste and undo: the edit menu's commands, and the keys that do the same.
LRESULT Model::editClipboard(HWND handle, UINT message) {
    Window& w = *find(handle);
    const EditState& e = w.edit();
    int start = std::min(e.anchor, e.caret), end = std::max(e.anchor, e.caret);
    switch (message) {
    case WM_COPY:
        if (start != end) peer_->setClipboardText(w.text.substr(start, end - start));
        return 0;
    case WM_CUT:
        send(handle, WM_COPY, 0, 0);
        [[fallthrough]];
    case WM_CLEAR:
        editDelete(handle, 0, 0);
        return 0;
    case WM_PASTE:
        editInsert(handle, peer_->clipboardText());
        return 0;
    case WM_UNDO: {
        // Undo puts back the text before the last change, selected; a second undo redoes it.
        std::string previous = e.undoText;
        if (!e.canUndo) return FALSE;
        editReplace(handle, 0, static_cast<int>(w.text.size()), previous);
        if (Window* again = find(handle)) editSelect(handle, 0, static_cast<int>(again->text.size()));
        return TRUE;
    }
    default:
        return 0;
    }
}

void Model::editSelect(HWND edit, int anchor, int caret) {
    Window& w = *find(edit);
    int length = static_cast<int>(w.text.size());
    w.edit().anchor = std::clamp(anchor, 0, length);
    w.edit().caret = std::clamp(caret, 0, length);
    notify(edit, Change::Selection);
}

void Model::editReplace(HWND edit, int from, int to, const std::string& with) {
    Window& w = *find(edit);
    w.edit().undoText = w.text;
    w.edit().canUndo = true;
    w.text.replace(from, to - from, with);
    w.edit().anchor = w.edit().caret = from + static_cast<int>(with.size());
    notify(edit, Change::Text);
    notify(edit, Change::Selection);
    notifyParent(edit, EN_CHANGE);
}

// Deletes the selection, or else the characters that many before and after the caret.
void Model::editDelete(HWND edit, int before, int after) {
    Window& w = *find(edit);
    const EditState& e = w.edit();
    int start = std::min(e.anchor, e.caret), end = std::max(e.anchor, e.caret);
    if (start == end) {
        start = std::max(0, start - before);
        end = std::min(static_cast<int>(w.text.size()), end + after);
    }
    if (start != end) editReplace(edit, start, end, "");
}

void Model::editInsert(HWND edit, const std::string& typed) {
    Window& w = *find(edit);
    // One line: a pasted text ends at its first line break.
    std::string text = typed.substr(0, typed.find_first_of("\r\n"));
    if (w.style & ES_UPPERCASE) text = upperCase(text);
    int from = std::min(w.edit().anchor, w.edit().caret), to = std::max(w.edit().anchor, w.edit().caret);
    std::string kept = w.text.substr(0, from) + w.text.substr(to);
    // Without ES_AUTOHSCROLL a field takes no more than fits in its width.
    while (!(w.style & ES_AUTOHSCROLL) && !text.empty() && !peer_->textFits(w, kept.substr(0, from) + text + kept.substr(from))) {
        text.pop_back();
    }
    if (text.empty() && from == to) {
        if (!typed.empty()) peer_->beep();
        return;
    }
    editReplace(edit, from, to, text);
}

void Model::editChar(HWND edit, char c) {
    switch (c) {
    case 0x01: editSelect(edit, 0, static_cast<int>(find(edit)->text.size())); return;  // Ctrl+A
    case 0x03: send(edit, WM_COPY, 0, 0); return;  // Ctrl+C
    case 0x16: send(edit, WM_PASTE, 0, 0); return;  // Ctrl+V
    case 0x18: send(edit, WM_CUT, 0, 0); return;  // Ctrl+X
    case 0x1A: send(edit, WM_UNDO, 0, 0); return;  // Ctrl+Z
    case '\b': editDelete(edit, 1, 0); return;
    default:
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) editInsert(edit, std::string(1, c));
    }
}

void Model::editKey(HWND edit, WPARAM virtualKey) {
    const EditState& e = find(edit)->edit();
    bool shift = modifiers_ & kShift, selected = e.anchor != e.caret;
    int length = static_cast<int>(find(edit)->text.size());
    auto moveTo = [&](int caret) { editSelect(edit, shift ? e.anchor : caret, caret); };
    switch (virtualKey) {
    case VK_DELETE:
        if (shift) send(edit, WM_CUT, 0, 0);
        else editDelete(edit, 0, 1);
        return;
    case VK_INSERT:
        if (modifiers_ & kControl) send(edit, WM_COPY, 0, 0);
        else if (shift) send(edit, WM_PASTE, 0, 0);
        return;
    case VK_LEFT: moveTo(!shift && selected ? std::min(e.anchor, e.caret) : std::max(0, e.caret - 1)); return;
    case VK_RIGHT: moveTo(!shift && selected ? std::max(e.anchor, e.caret) : std::min(length, e.caret + 1)); return;
    case VK_HOME: moveTo(0); return;
    case VK_END: moveTo(length); return;
    default: return;
    }
}

void Model::editContextMenu(HWND edit, LPARAM at) {
    // As an edit control's own menu: the field takes the focus, and the menu offers what can be done right now.
    if (focus() != edit) setFocus(edit);
    Window* w = find(edit);
    if (!w) return;
    const EditState& e = w->edit();
    int length = static_cast<int>(w->text.size());
    bool selected = e.anchor != e.caret, all = std::min(e.anchor, e.caret) == 0 && std::max(e.anchor, e.caret) == length;
    HMENU menu = createMenu();
    auto add = [this, menu](UINT id, const char* text, bool enabled) {
        findMenu(menu)->items.push_back(id ? MenuItem{id, MFT_STRING, enabled ? 0u : static_cast<UINT>(MFS_GRAYED), text, nullptr}
                                           : MenuItem{0, MFT_SEPARATOR, 0, "", nullptr});
    };
    // The items carry the messages they send, as in Windows' own edit menu.
    add(WM_UNDO, "&Undo", e.canUndo);
    add(0, "", false);
    add(WM_CUT, "Cu&t", selected);
    add(WM_COPY, "&Copy", selected);
    add(WM_PASTE, "&Paste", !peer_->clipboardText().empty());
    add(WM_CLEAR, "&Delete", selected);
    add(0, "", false);
    add(EM_SETSEL, "Select &All", length > 0 && !all);
    // From the keyboard, the menu opens at the field's corner.
    RECT corner{};
    windowRect(edit, corner);
    POINT point = at == -1 ? POINT{corner.left, corner.bottom} : POINT{static_cast<short>(LOWORD(at)), static_cast<short>(HIWORD(at))};
    UINT chosen = peer_->trackPopupMenu(menu, edit, point);
    MenuItem* item = chosen ? findMenuItem(menu, chosen, false) : nullptr;
    bool enabled = item && !(item->state & MFS_GRAYED);
    destroyMenu(menu);
    if (enabled && find(edit)) send(edit, chosen, 0, chosen == EM_SETSEL ? -1 : 0);
}

void Model::userSelection(HWND edit, int anchor, int caret) {
    Window* w = find(edit);
    if (!w || w->kind != ControlKind::Edit) return;
    int length = static_cast<int>(w->text.size());
    w->edit().anchor = std::clamp(anchor, 0, length);
    w->edit().caret = std::clamp(caret, 0, length);
}

}  // namespace zarvo::standin
