// The Qt view of the buttons: push buttons, check boxes, radio buttons and group boxes, with the model's texts and
// check marks. Clicks go to the model (input.cpp), which changes the check marks itself.
#include <QCheckBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>

#include "peer.h"

namespace zarvo::standin::qt {

namespace {

// Qt draws '&' as a mnemonic on buttons too, and would then click them itself: a literal one is doubled.
QString buttonText(const std::string& text) { return plainText(text, true).replace('&', "&&"); }

// Word-wraps text to a width, as BS_MULTILINE has Windows do, keeping the line breaks it already has.
QString wrapText(const QString& text, const QFontMetrics& metrics, int width) {
    QStringList lines;
    for (const QString& paragraph : text.split('\n')) {
        QString line;
        for (const QString& word : paragraph.split(' ')) {
            QString candidate = line.isEmpty() ? word : line + ' ' + word;
            if (!line.isEmpty() && metrics.horizontalAdvance(QString(candidate).replace("&&", "&")) > width) {
                lines << line;
                line = word;
            } else {
                line = candidate;
            }
        }
        lines << line;
    }
    return lines.join('\n');
}

}  // namespace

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
    return widget;
}

void QtPeer::applyButtonText(const Window& button, QWidget* widget) {
    if (auto* group = qobject_cast<QGroupBox*>(widget)) {
        group->setTitle(buttonText(button.text));
        return;
    }
    auto* shown = static_cast<QAbstractButton*>(widget);
    QString text = buttonText(button.text);
    if (button.style & BS_MULTILINE) {
        // The text wraps beside the check mark or radio dot, or inside a push button's edges.
        QStyle* style = shown->style();
        int indicator = 8;
        if (button.checkBox()) {
            indicator = style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, shown) + style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, shown);
        } else if (button.radioButton()) {
            indicator = style->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, shown) +
                        style->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, nullptr, shown);
        }
        text = wrapText(text, shown->fontMetrics(), shown->width() - indicator - 2);
    }
    shown->setText(text);
}

void QtPeer::applyCheck(const Window& button, QWidget* widget) {
    ++applying_;
    if (auto* shown = qobject_cast<QAbstractButton*>(widget); shown && shown->isCheckable()) shown->setChecked(button.button().check == BST_CHECKED);
    --applying_;
}

}  // namespace zarvo::standin::qt
