// The Qt view of an edit control: a line edit that shows the model's text and selection. Editing stays the model's:
// the field reports where the user put the caret, and a change made to it by anything else (assistive technology)
// goes to the model as typing would, while the field goes on showing the model's text. The clipboard is the desktop's.
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QStyle>

#include "peer.h"

namespace zarvo::standin::qt {

QWidget* QtPeer::buildEdit(const Window& edit, QWidget* client) {
    auto* field = new QLineEdit(client);
    field->setFrame((edit.style & WS_BORDER) != 0);
    // No context menu of Qt's own (the model has one), no drops, no input method: the model does the editing.
    field->setContextMenuPolicy(Qt::NoContextMenu);
    field->setAcceptDrops(false);
    field->setDragEnabled(false);
    field->setAttribute(Qt::WA_InputMethodEnabled, false);
    HWND handle = edit.handle;
    auto reportSelection = [this, field, handle] {
        if (applying_) return;
        int caret = field->cursorPosition(), anchor = caret;
        if (field->hasSelectedText()) anchor = caret == field->selectionStart() ? field->selectionEnd() : field->selectionStart();
        model_.userSelection(handle, anchor, caret);
    };
    connect(field, &QLineEdit::selectionChanged, this, reportSelection);
    connect(field, &QLineEdit::cursorPositionChanged, this, reportSelection);
    connect(field, &QLineEdit::textChanged, this, [this, field, handle](const QString& changed) {
        if (applying_) return;
        Window* w = model_.find(handle);
        if (!w) return;
        // Set from outside (a screen reader's editable text): the part that differs is replaced in the model, as
        // if selected and typed over, and the field shows the model's text again at once.
        QString shown = fromModel(w->text);
        qsizetype same = 0;
        while (same < shown.size() && same < changed.size() && shown[same] == changed[same]) ++same;
        qsizetype tail = 0;
        while (tail < shown.size() - same && tail < changed.size() - same && shown[shown.size() - 1 - tail] == changed[changed.size() - 1 - tail]) ++tail;
        applyEditText(*w, field);
        InputEvent select{EM_SETSEL, handle, static_cast<WPARAM>(same), static_cast<LPARAM>(shown.size() - tail)};
        InputEvent replace{EM_REPLACESEL, handle, TRUE};
        replace.text = toModel(changed.mid(same, changed.size() - tail - same));
        model_.postInput(select);
        model_.postInput(replace);
    });
    return field;
}

void QtPeer::applyEditText(const Window& edit, QWidget* widget) {
    ++applying_;
    static_cast<QLineEdit*>(widget)->setText(fromModel(edit.text));
    applySelection(edit, widget);
    --applying_;
}

void QtPeer::applySelection(const Window& edit, QWidget* widget) {
    auto* field = static_cast<QLineEdit*>(widget);
    const EditState& e = edit.edit();
    ++applying_;
    if (e.anchor == e.caret) field->setCursorPosition(e.caret);
    else field->setSelection(e.anchor, e.caret - e.anchor);
    --applying_;
}

bool QtPeer::textFits(const Window& edit, const std::string& text) {
    auto* field = static_cast<QLineEdit*>(widgets_.value(edit.handle).data());
    if (!field) return Peer::textFits(edit, text);
    // The field's width less its frame, Qt's two-pixel margins, the text margins and the caret.
    int frame = field->hasFrame() ? field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, field) : 0;
    QMargins margins = field->textMargins();
    int room = field->width() - 2 * frame - 4 - margins.left() - margins.right() - 1;
    return field->fontMetrics().horizontalAdvance(fromModel(text)) <= room;
}

std::string QtPeer::clipboardText() { return toModel(QGuiApplication::clipboard()->text()); }

void QtPeer::setClipboardText(const std::string& text) { QGuiApplication::clipboard()->setText(fromModel(text)); }

}  // namespace zarvo::standin::qt
