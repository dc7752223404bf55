// The Qt view of the buttons: push buttons, check boxes, radio buttons and group boxes, with the model's texts and
// check marks. Clicks go to the model (input.cpp), which changes the check marks itself.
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

QWidget* QtPeer::buildButton(const Window& button, QWidget* client) {
    if (button.groupBox()) {
        // As Windows draws it: an etched frame whose top line runs through the middle of the title.
        auto* group = new QGroupBox(client);
        group->setStyleSheet(
            "QGroupBox { border: 2px groove palette(mid); margin-top: 0.5em; }"
            "QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left; left: 6px; padding: 0 2px;"
            " background-color: palette(window); }");
        return group;
    }
    QAbstractButton* widget = nullptr;
    if (button.checkBox()) {
        widget = new QCheckBox(client);
    } else if (button.radioButton()) {
        auto* radio = new QRadioButton(client);
        radio->setAutoExclusive(false);  // the model clears the others of the group
        widget = radio;
    } else {
        auto* push = new QPushButton(client);
        push->setAutoDefault(false);
        widget = push;
    }
    widget->setCheckable(button.checkBox() || button.radioButton());
    applyCheck(button, widget);
    // A check mark set by anything but the model is taken back: the button shows what the model holds.
    HWND handle = button.handle;
    connect(widget, &QAbstractButton::toggled, this, [this, widget, handle] {
        if (Window* w = model_.find(handle); w && !applying_) applyCheck(*w, widget);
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
}

void QtPeer::applyCheck(const Window& button, QWidget* widget) {
    ++applying_;
    if (auto* shown = qobject_cast<QAbstractButton*>(widget); shown && shown->isCheckable()) shown->setChecked(button.button().check == BST_CHECKED);
    --applying_;
}

}  // namespace zarvo::standin::qt
