// Menus of the model: menu bars from the resource script, popups, each window's own system menu, items by command.
#include <cstring>

#include "model.h"

namespace zarvo::standin {

namespace {

// The state bits an item keeps; MF_ and MFS_ share them.
constexpr UINT kStateBits = MFS_GRAYED | MFS_CHECKED | MFS_HILITE | MFS_DEFAULT;

}  // namespace

// Null stands for a handle that is not in menus_; destroyMenu, appendMenu and menuChanged take it
// as nothing to do.
Menu* Model::findMenu(HMENU handle) {
    auto found = menus_.find(handle);
    return found == menus_.end() ? nullptr : found->second.get();
}

// Handles come from the counter that windows and icons draw on too, going up by 4, so a menu's
// handle differs from theirs. The Menu is held by pointer in menus_, so a Menu* from findMenu
// stays good while further menus are added.
HMENU Model::createMenu(bool popup) {
    nextHandle_ += 4;
    HMENU handle = reinterpret_cast<HMENU>(nextHandle_);
    auto menu = std::make_unique<Menu>();
    menu->handle = handle;
    menu->popup = popup;
    menus_.emplace(handle, std::move(menu));
    return handle;
}

// Fills the bar depth first. A popup item gets its own menu, is linked to the menu above it
// through parent, and is filled before the item is appended. menuChanged climbs that link later.
// The bar has no window yet; createDialog sets it on the returned menu.
HMENU Model::loadMenu(const rc::MenuTemplate& menu) {
    std::function<void(HMENU, const std::vector<rc::MenuTemplateItem>&)> fill = [&](HMENU into, const std::vector<rc::MenuTemplateItem>& items) {
        for (const rc::MenuTemplateItem& item : items) {
            MenuItem built;
            built.text = item.text;
            built.state = item.flags & (MF_CHECKED | MF_GRAYED | MF_DISABLED);
            if (item.flags & MF_SEPARATOR) {
                built.type = MFT_SEPARATOR;
                built.text.clear();
            } else if (item.flags & MF_POPUP) {
                built.popup = createMenu(true);
                built.id = static_cast<UINT>(-1);
                findMenu(built.popup)->parent = into;
                fill(built.popup, item.items);
            } else {
                built.id = item.id;
            }
            findMenu(into)->items.push_back(built);
        }
    };
    HMENU bar = createMenu(false);
    fill(bar, menu.items);
    return bar;
}

// Popups are collected before the erase, because erasing frees the Menu whose items name them. As
// a menu is gone before its popups are visited, the recursion ends even if one of them leads back
// to it.
void Model::destroyMenu(HMENU handle) {
    Menu* menu = findMenu(handle);
    if (!menu) return;
    std::vector<HMENU> popups;
    for (const MenuItem& item : menu->items) {
        if (item.popup) popups.push_back(item.popup);
    }
    menus_.erase(handle);
    for (HMENU popup : popups) destroyMenu(popup);
}

// Builds the menu on the first request and keeps its handle in the window, so items the program
// appends are still there next time. With revert set the copy is thrown away and null is returned;
// the next plain request builds a fresh one.
HMENU Model::systemMenu(HWND window, bool revert) {
    Window* w = find(window);
    if (!w || !w->topLevel() || !(w->style & WS_SYSMENU)) return nullptr;
    if (revert) {
        if (w->systemMenu) destroyMenu(w->systemMenu);
        w->systemMenu = nullptr;
        return nullptr;
    }
    if (w->systemMenu && findMenu(w->systemMenu)) return w->systemMenu;
    // The window's own copy of the standard system menu. A window that can neither be sized nor
    // minimised nor maximised only offers Move and Close.
    HMENU handle = createMenu(true);
    Menu* menu = findMenu(handle);
    menu->window = window;
    auto add = [&](UINT id, const char* text) {
        MenuItem item;
        item.id = id;
        item.text = text;
        menu->items.push_back(item);
    };
    bool full = (w->style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME)) != 0;
    if (full) add(SC_RESTORE, "&Restore");
    add(SC_MOVE, "&Move");
    if (full) {
        add(SC_SIZE, "&Size");
        add(SC_MINIMIZE, "Mi&nimize");
        add(SC_MAXIMIZE, "Ma&ximize");
        MenuItem separator;
        separator.type = MFT_SEPARATOR;
        menu->items.push_back(separator);
    }
    add(SC_CLOSE, "&Close\tAlt+F4");
    menu->items.back().state = MFS_DEFAULT;
    // The handle has to be stored before the refresh, since refreshSystemMenu goes through
    // w->systemMenu and returns at once while it is null.
    w->systemMenu = handle;
    refreshSystemMenu(window);
    return handle;
}

void Model::refreshSystemMenu(HWND window) {
    Window* w = find(window);
    if (!w || !w->systemMenu) return;
    // What the window can do right now, as its system menu shows it.
    auto setEnabled = [&](UINT id, bool enabled) {
        // The short menu lacks Restore, Size and others, so an id that is not found is passed
        // over. Just the grey bit changes; other state, such as the default mark on Close, is
        // kept.
        if (MenuItem* item = findMenuItem(w->systemMenu, id, false)) {
            item->state = enabled ? (item->state & ~MFS_GRAYED) : (item->state | MFS_GRAYED);
        }
    };
    bool minimized = w->minimized();
    setEnabled(SC_RESTORE, minimized);
    setEnabled(SC_MOVE, !minimized);
    setEnabled(SC_SIZE, (w->style & WS_THICKFRAME) && !minimized);
    setEnabled(SC_MINIMIZE, (w->style & WS_MINIMIZEBOX) && !minimized);
    setEnabled(SC_MAXIMIZE, (w->style & WS_MAXIMIZEBOX) != 0);
}

// Owner receives the menu that directly holds the item, which can be a popup below handle, and is
// left untouched when nothing is found. The returned pointer goes into that menu's items vector,
// so adding items there can make it invalid.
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

// Builds an item from AppendMenuA/ModifyMenuA flags; false for the kinds the stand-in does not draw.
bool itemFromFlags(Model& model, UINT flags, UINT_PTR idOrPopup, const char* text, MenuItem& item) {
    if (flags & (MF_BITMAP | MF_OWNERDRAW)) return false;
    item = MenuItem{};
    item.state = flags & (MF_CHECKED | MF_GRAYED | MF_DISABLED | MF_HILITE | MF_DEFAULT);
    if (flags & MF_SEPARATOR) {
        item.type = MFT_SEPARATOR;
        return true;
    }
    item.text = text ? text : "";
    if (flags & MF_POPUP) {
        HMENU popup = reinterpret_cast<HMENU>(idOrPopup);
        // A popup has to exist already: appendMenu and modifyMenu go straight on to set its
        // parent.
        if (!model.findMenu(popup)) return false;
        item.popup = popup;
        item.id = static_cast<UINT>(-1);
    } else {
        item.id = static_cast<UINT>(idOrPopup);
    }
    return true;
}

}  // namespace

bool Model::appendMenu(HMENU handle, UINT flags, UINT_PTR idOrPopup, const char* text) {
    Menu* menu = findMenu(handle);
    MenuItem item;
    if (!menu || !itemFromFlags(*this, flags, idOrPopup, text, item)) return false;
    if (item.popup) findMenu(item.popup)->parent = handle;
    menu->items.push_back(item);
    menuChanged(handle);
    return true;
}

bool Model::modifyMenu(HMENU handle, UINT position, UINT flags, UINT_PTR idOrPopup, const char* text) {
    Menu* owner = nullptr;
    MenuItem* existing = findMenuItem(handle, position, (flags & MF_BYPOSITION) != 0, &owner);
    MenuItem item;
    if (!existing || !itemFromFlags(*this, flags, idOrPopup, text, item)) return false;
    // A popup the item held before goes with it, unless the new item keeps it.
    if (existing->popup && existing->popup != item.popup) destroyMenu(existing->popup);
    if (item.popup) findMenu(item.popup)->parent = owner->handle;
    *existing = item;
    menuChanged(owner->handle);
    return true;
}

// Climbs from a popup to the outermost menu, which is the one that carries the window. The view is
// told only if that menu is the window's bar; a change in a system menu or in a popup not attached
// to a bar sends no notice.
void Model::menuChanged(HMENU handle) {
    Menu* menu = findMenu(handle);
    while (menu && menu->parent) menu = findMenu(menu->parent);
    if (!menu || !menu->window) return;
    if (Window* w = find(menu->window); w && w->menu == menu->handle) notify(menu->window, Change::MenuBar);
}

}  // namespace zarvo::standin
