// The model's menus: a dialog's menu bar from its resource, popups, each window's own system menu, items by command.
#include <algorithm>
#include <cstring>

#include "model.h"

namespace zarvo::standin {

namespace {

// The state bits an item keeps; MF_ and MFS_ share them.
constexpr UINT kStateBits = MFS_GRAYED | MFS_CHECKED | MFS_DEFAULT;

}  // namespace

Menu* Model::findMenu(HMENU handle) {
    auto found = menus_.find(handle);
    return found == menus_.end() ? nullptr : found->second.get();
}

HMENU Model::createMenu() {
    HMENU handle = newHandle<HMENU>();
    menus_.emplace(handle, std::make_unique<Menu>(Menu{handle, {}, nullptr, nullptr}));
    return handle;
}

HMENU Model::loadMenu(const std::vector<rc::MenuTemplateItem>& items) {
    HMENU menu = createMenu();
    for (const rc::MenuTemplateItem& item : items) {
        UINT_PTR idOrPopup = (item.flags & MF_POPUP) ? reinterpret_cast<UINT_PTR>(loadMenu(item.items)) : item.id;
        appendMenu(menu, item.flags, idOrPopup, item.text.c_str());
    }
    return menu;
}

void Model::destroyMenu(HMENU handle) {
    Menu* menu = findMenu(handle);
    if (!menu) return;
    std::vector<MenuItem> items = std::move(menu->items);
    menus_.erase(handle);
    for (const MenuItem& item : items) destroyMenu(item.popup);
}

HMENU Model::systemMenu(HWND window) {
    Window* w = find(window);
    if (!w || !w->topLevel() || !(w->style & WS_SYSMENU)) return nullptr;
    DialogState& d = w->dialog();
    if (findMenu(d.systemMenu)) return d.systemMenu;
    // The window's own copy of the standard system menu. A window without a minimise box only offers Move and Close.
    d.systemMenu = createMenu();
    Menu& menu = *findMenu(d.systemMenu);
    menu.window = window;
    bool full = (w->style & WS_MINIMIZEBOX) != 0;
    auto add = [&menu](UINT id, const char* text) { menu.items.push_back(MenuItem{id, static_cast<UINT>(id ? MFT_STRING : MFT_SEPARATOR), 0, text, nullptr}); };
    if (full) add(SC_RESTORE, "&Restore");
    add(SC_MOVE, "&Move");
    if (full) {
        add(SC_SIZE, "&Size");
        add(SC_MINIMIZE, "Mi&nimize");
        add(SC_MAXIMIZE, "Ma&ximize");
        add(0, "");
    }
    add(SC_CLOSE, "&Close\tAlt+F4");
    menu.items.back().state = MFS_DEFAULT;
    refreshSystemMenu(window);
    return d.systemMenu;
}

void Model::refreshSystemMenu(HWND window) {
    Window* w = find(window);
    if (!w || !w->dialog().systemMenu) return;
    // What the window can do right now, as its system menu shows it; no window here can be sized or maximised.
    auto setEnabled = [&](UINT id, bool enabled) {
        if (MenuItem* item = findMenuItem(w->dialog().systemMenu, id, false)) item->state = enabled ? (item->state & ~MFS_GRAYED) : (item->state | MFS_GRAYED);
    };
    setEnabled(SC_RESTORE, w->minimized());
    setEnabled(SC_MOVE, !w->minimized());
    setEnabled(SC_SIZE, false);
    setEnabled(SC_MINIMIZE, (w->style & WS_MINIMIZEBOX) && !w->minimized());
    setEnabled(SC_MAXIMIZE, false);
}

MenuItem* Model::findMenuItem(HMENU handle, UINT item, bool byPosition, Menu** owner) {
    Menu* menu = findMenu(handle);
    if (!menu) return nullptr;
    if (byPosition) {
        if (item >= menu->items.size()) return nullptr;
        if (owner) *owner = menu;
        return &menu->items[item];
    }
    // By command: the first item with that id, looking into each popup where it stands.
    for (MenuItem& candidate : menu->items) {
        if (candidate.popup) {
            if (MenuItem* inner = findMenuItem(candidate.popup, item, false, owner)) return inner;
        } else if (candidate.type != MFT_SEPARATOR && candidate.id == item) {
            if (owner) *owner = menu;
            return &candidate;
        }
    }
    return nullptr;
}

namespace {

// An item from AppendMenuA or ModifyMenuA flags: a separator, a string, or a popup that exists.
std::optional<MenuItem> itemFromFlags(Model& model, UINT flags, UINT_PTR idOrPopup, const char* text) {
    if (flags & MF_SEPARATOR) return MenuItem{0, MFT_SEPARATOR, flags & kStateBits, "", nullptr};
    MenuItem item{static_cast<UINT>(idOrPopup), MFT_STRING, flags & kStateBits, text ? text : "", nullptr};
    if (flags & MF_POPUP) {
        item.popup = reinterpret_cast<HMENU>(idOrPopup);
        item.id = static_cast<UINT>(-1);
        if (!model.findMenu(item.popup)) return std::nullopt;
    }
    return item;
}

}  // namespace

bool Model::appendMenu(HMENU handle, UINT flags, UINT_PTR idOrPopup, const char* text) {
    Menu* menu = findMenu(handle);
    std::optional<MenuItem> item = itemFromFlags(*this, flags, idOrPopup, text);
    if (!menu || !item) return false;
    if (item->popup) findMenu(item->popup)->parent = handle;
    menu->items.push_back(*item);
    menuChanged(handle);
    return true;
}

bool Model::modifyMenu(HMENU handle, UINT position, UINT flags, UINT_PTR idOrPopup, const char* text) {
    Menu* owner = nullptr;
    MenuItem* existing = findMenuItem(handle, position, (flags & MF_BYPOSITION) != 0, &owner);
    std::optional<MenuItem> item = itemFromFlags(*this, flags, idOrPopup, text);
    // The program changes an item's text and check mark in place, never a popup.
    if (!existing || !item || existing->popup || item->popup) return false;
    *existing = *item;
    menuChanged(owner->handle);
    return true;
}

void Model::menuChanged(HMENU handle) {
    Menu* menu = findMenu(handle);
    while (menu && menu->parent) menu = findMenu(menu->parent);
    Window* w = menu ? find(menu->window) : nullptr;
    if (w && w->dialog().menu == menu->handle) notify(menu->window, Change::MenuBar);
}

}  // namespace zarvo::standin

using zarvo::standin::Menu;
using zarvo::standin::MenuItem;
using zarvo::standin::model;

extern "C" {

HMENU WINAPI GetMenu(HWND window) {
    zarvo::standin::Window* w = model().find(window);
    return w && w->topLevel() ? w->dialog().menu : nullptr;
}

// The program never reverts a system menu to the standard one (revert TRUE).
HMENU WINAPI GetSystemMenu(HWND window, BOOL /*revert*/) { return model().systemMenu(window); }

HMENU WINAPI CreatePopupMenu(void) { return model().createMenu(); }

BOOL WINAPI AppendMenuA(HMENU menu, UINT flags, UINT_PTR idOrPopup, LPCSTR text) { return model().appendMenu(menu, flags, idOrPopup, text); }

BOOL WINAPI ModifyMenuA(HMENU menu, UINT item, UINT flags, UINT_PTR idOrPopup, LPCSTR text) {
    return model().modifyMenu(menu, item, flags, idOrPopup, text);
}

// The program sets check marks only (MIIM_STATE); other parts of the record are not looked at.
BOOL WINAPI SetMenuItemInfoA(HMENU menu, UINT item, BOOL byPosition, LPCMENUITEMINFOA info) {
    if (!info || info->cbSize < offsetof(MENUITEMINFOA, hbmpItem) || info->cbSize > sizeof(MENUITEMINFOA)) return FALSE;
    Menu* owner = nullptr;
    MenuItem* target = model().findMenuItem(menu, item, byPosition != FALSE, &owner);
    if (!target) return FALSE;
    if (info->fMask & MIIM_STATE) target->state = info->fState & zarvo::standin::kStateBits;
    model().menuChanged(owner->handle);
    return TRUE;
}

}  // extern "C"
