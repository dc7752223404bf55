// The Qt view of an edit control: a line edit that edits as Qt's do (caret, selection, the clipboard and the X
// selection, word moves, undo and redo, its own menu), taking in what it is typed or pasted as the model's field
// rules keep it, and handing every change of its text to the model as the user's edit.
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QStyle>

#include <memory>

#include "peer.h"

namespace zarvo::standin::qt {

namespace {

class Field : public QLineEdit {
public:
    Field(HWND handle, QWidget* parent) : QLineEdit(parent), handle_(handle) {}

protected:
    void keyPressEvent(QKeyEvent* event) override {
        bool typing = !event->text().isEmpty() && event->text().front().isPrint() && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
        if (event->matches(QKeySequence::Paste)) insertKept(QGuiApplication::clipboard()->text());
        else if (typing) insertKept(event->text());
        else QLineEdit::keyPressEvent(event);
    }

    // The middle button pastes the X selection where it is pressed, as in every field on the desktop.
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() != Qt::MiddleButton || !QGuiApplication::clipboard()->supportsSelection()) return QLineEdit::mouseReleaseEvent(event);
        deselect();
        setCursorPosition(cursorPositionAt(event->position().toPoint()));
        insertKept(QGuiApplication::clipboard()->text(QClipboard::Selection));
    }

    // Qt's own menu for the field, its Paste keeping to the field's rules too.
    void contextMenuEvent(QContextMenuEvent* event) override {
        std::unique_ptr<QMenu> menu(createStandardContextMenu());
        for (QAction* action : menu->actions()) {
            if (!action->text().startsWith(QLineEdit::tr("&Paste"))) continue;  // as the menu names it, in any language
            action->disconnect();
            connect(action, &QAction::triggered, this, [this] { insertKept(QGuiApplication::clipboard()->text()); });
        }
        menu->exec(event->globalPos());
    }

private:
    // Puts in what the field keeps of text in place of the selection, as one step to undo; beeps when none of it
    // can go in.
    void insertKept(const QString& text) {
        const Window* w = model().find(handle_);
        if (!w || isReadOnly()) return;
        int start = hasSelectedText() ? selectionStart() : cursorPosition();
        int end = hasSelectedText() ? selectionEnd() : start;
        // No more of it can show than the field is wide, each character a pixel at least.
        std::string kept = model().keptText(*w, toModel(text.left(width() + 1)), toModel(this->text().left(start)), toModel(this->text().mid(end)));
        if (kept.empty() && !text.isEmpty()) QApplication::beep();
        if (!kept.empty() || hasSelectedText()) insert(fromModel(kept));
    }

    HWND handle_;
};

}  // namespace

QWidget* QtPeer::buildEdit(const Window& edit, QWidget* parent) {
    auto* field = new Field(edit.handle, parent);
    field->setFrame((edit.style & WS_BORDER) != 0);
    // What comes in otherwise (a drop, an input method) could not be kept to the field's rules as it comes.
    field->setAcceptDrops(false);
    field->setAttribute(Qt::WA_InputMethodEnabled, false);
    // However long a text assistive technology sets, the field lays out no more than it could ever keep.
    field->setMaxLength(1024);
    HWND handle = edit.handle;
    connect(field, &QLineEdit::textChanged, this, [this, field, handle](const QString& text) {
        if (applying_) return;
        model_.userEdited(handle, toModel(text.left(field->width() + 1)));
        if (const Window* w = model_.find(handle)) applyEditText(*w, field);  // the field shows what the model kept
    });
    return field;
}

void QtPeer::applyEditText(const Window& edit, QWidget* widget) {
    auto* field = static_cast<QLineEdit*>(widget);
    QString text = fromModel(edit.text);
    if (field->text() == text) return;
    ++applying_;
    field->setText(text);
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

}  // namespace zarvo::standin::qt
