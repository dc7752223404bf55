// The Qt view of an edit control: a line edit that shows the model's text and selection. Editing stays the model's;
// the field only reports where the user put the caret, and the clipboard is the desktop's.
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QStyle>

#include "peer.h"

namespace zarvo::standin::qt {

QWidget* QtPeer::buildEdit(const Window& edit, QWidget* client) {
    auto* field = new QLineEdit(client);
    field->setFrame((edit.style & WS_BORDER) != 0);
    // No context menu, no drops, no input method: the model does the editing.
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
    // Any change that slipped past the model is taken back.
    connect(field, &QLineEdit::textEdited, this, [this, field, handle] {
        if (Window* w = model_.find(handle)) applyEditText(*w, field);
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

std::string QtPeer::clipboardText() { return QGuiApplication::clipboard()->text().toLocal8Bit().toStdString(); }

void QtPeer::setClipboardText(const std::string& text) { QGuiApplication::clipboard()->setText(fromModel(text)); }

}  // namespace zarvo::standin::qt
