// The Qt view of the buttons: push buttons, check boxes, radio buttons and group boxes, with the model's texts and
// check marks. A click of the mouse or an action of assistive technology is Qt's, and the model hears of it as a
// click (BM_CLICK), which it carries out itself; the keys go to the model (input.cpp).
#include <QCheckBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>

#include "peer.h"

namespace zarvo::standin::qt {

QRect buttonTextRect(UINT buttonType, QSize size, QStyle* style) {
    QStyleOptionButton option;
    option.rect = QRect(QPoint(0, 0), size);
    QStyle::SubElement contents = buttonType == BS_AUTOCHECKBOX ? QStyle::SE_CheckBoxContents
                                  : buttonType == BS_AUTORADIOBUTTON ? QStyle::SE_RadioButtonContents : QStyle::SE_PushButtonContents;
    return style->subElementRect(contents, &option, nullptr);
}

QStringList buttonLines(const std::string& text, DWORD style, const QFontMetrics& metrics, int width) {
    QStringList lines;
    for (const QString& paragraph : plainText(text, true).split('\n')) {
        if (!(style & BS_MULTILINE)) {
            lines << paragraph;
            continue;
        }
        // Word-wrapped at the width, as BS_MULTILINE has Windows do, keeping the line breaks the text has.
        QString line;
        for (const QString& word : paragraph.split(' ')) {
            QString candidate = line.isEmpty() ? word : line + ' ' + word;
            if (!line.isEmpty() && metrics.horizontalAdvance(candidate) > width) {
                lines << line;
                line = word;
            } else {
                line = candidate;
            }
        }
        lines << line;
    }
    return lines;
}

QWidget* QtPeer::buildButton(const Window& button, QWidget* parent) {
    if (button.groupBox()) {
        // As Windows draws it: an etched frame whose top line runs through the middle of the title.
        auto* group = new QGroupBox(parent);
        group->setStyleSheet(
            "QGroupBox { border: 2px groove palette(mid); margin-top: 0.5em; }"
            "QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left; left: 6px; padding: 0 2px;"
            " background-color: palette(window); }");
        return group;
    }
    QAbstractButton* widget = button.checkBox() ? static_cast<QAbstractButton*>(new QCheckBox(parent))
                              : button.radioButton() ? static_cast<QAbstractButton*>(new QRadioButton(parent)) : new QPushButton(parent);
    if (auto* push = qobject_cast<QPushButton*>(widget)) push->setAutoDefault(false);
    applyCheck(button, widget);
    // A click, and a toggle that comes without one (assistive technology's), is a click for the model; a radio
    // button that Qt clears as another one of its group is checked is not.
    HWND handle = button.handle;
    connect(widget, &QAbstractButton::pressed, this, [this, widget] { pressing_ = widget; });
    connect(widget, &QAbstractButton::released, this, [this] { pressing_ = nullptr; });
    connect(widget, &QAbstractButton::clicked, this, [this, handle] {
        if (!applying_) post(BM_CLICK, handle);
    });
    connect(widget, &QAbstractButton::toggled, this, [this, widget, handle](bool checked) {
        if (!applying_ && pressing_ != widget && (checked || qobject_cast<QCheckBox*>(widget))) post(BM_CLICK, handle);
    });
    return widget;
}

void QtPeer::applyButtonText(const Window& button, QWidget* widget) {
    if (auto* group = qobject_cast<QGroupBox*>(widget)) {
        // Qt draws '&' as a mnemonic on buttons too, and would then click them itself: a literal one is doubled.
        group->setTitle(plainText(button.text, true).replace('&', "&&"));
        return;
    }
    auto* shown = static_cast<QAbstractButton*>(widget);
    QRect room = buttonTextRect(button.buttonType(), shown->size(), shown->style());
    QStringList lines = buttonLines(button.text, button.style, shown->fontMetrics(), room.width());
    for (QString& line : lines) line.replace('&', "&&");
    shown->setText(lines.join('\n'));
    // Its name as a screen reader speaks it: one line, the view's line breaks being only where it wraps.
    if (QString name = plainText(button.text, true).replace('\n', ' ').simplified(); shown->accessibleName() != name) shown->setAccessibleName(name);
}

void QtPeer::applyCheck(const Window& button, QWidget* widget) {
    auto* shown = qobject_cast<QAbstractButton*>(widget);
    if (!shown || !(button.checkBox() || button.radioButton())) return;
    ++applying_;
    // Qt keeps one button of a radio group checked; the model may clear them all (a mode no button stands for).
    shown->setAutoExclusive(false);
    shown->setChecked(button.button().check == BST_CHECKED);
    shown->setAutoExclusive(button.radioButton());
    --applying_;
}

}  // namespace zarvo::standin::qt
