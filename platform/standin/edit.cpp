// The model's single-line edit control: its text as the program writes and reads it, and the rules a user's edit
// keeps to. Editing itself (the caret, the selection, the clipboard, undo, the field's menu) is the view's.
#include <algorithm>
#include <ranges>

#include "codepage.h"
#include "model.h"

namespace zarvo::standin {

LRESULT Model::editProcedure(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_SETTEXT:
        // An edit reports every write of its text, even one that changes nothing.
        setText(handle, lParam ? reinterpret_cast<const char*>(lParam) : "");
        notifyParent(handle, EN_CHANGE);
        return TRUE;
    case kTyped: {
        std::string text = lParam ? std::string() : find(handle)->text;
        if (wParam == '\b' && !text.empty()) text.pop_back();
        if (wParam && wParam != '\b') text += static_cast<char>(wParam);
        userEdited(handle, text);
        return 0;
    }
    default:
        return defaultProcedure(handle, message, wParam, lParam);
    }
}

std::string Model::keptText(const Window& edit, std::string_view text, const std::string& before, const std::string& after) {
    // One line: a pasted text ends at its first line break. Each character at least a pixel wide, no more of it can
    // show than the field is wide.
    text = text.substr(0, text.find_first_of("\r\n"));
    auto most = static_cast<std::size_t>(std::max(1, static_cast<int>(edit.rect.right - edit.rect.left)));
    std::string kept;
    for (std::size_t i = 0; i < text.size() && kept.size() < most; ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        // Control characters, and the code page's five unassigned bytes that stand for C1 controls.
        bool control = c < 0x20 || c == 0x7F || c == 0x81 || c == 0x8D || c == 0x8F || c == 0x90 || c == 0x9D;
        if (!control) kept += (edit.style & ES_UPPERCASE) ? codepage::upper(static_cast<char>(c)) : static_cast<char>(c);
    }
    auto fits = [&](std::size_t length) { return peer_->textFits(edit, before + kept.substr(0, length) + after); };
    if (fits(kept.size())) return kept;
    // The longest beginning of it that fits: one less than the shortest that does not, found by a binary search.
    auto lengths = std::views::iota(std::size_t{1}, kept.size() + 1);
    return kept.substr(0, *std::ranges::partition_point(lengths, fits) - 1);
}

void Model::userEdited(HWND edit, const std::string& text) {
    Window* w = find(edit);
    if (!w || w->kind != ControlKind::Edit || !w->enabledFlag() || !topLevelOf(edit)->enabledFlag()) return;
    std::string kept = keptText(*w, text);
    // As on Windows, a text that is what the field holds already changes nothing.
    if (kept == w->text) return;
    w->text = std::move(kept);
    notify(edit, Change::Text);
    notifyParent(edit, EN_CHANGE);
}

}  // namespace zarvo::standin
