// The Qt view of static controls: word-wrapping labels, the etched frame the Large layout draws around its fields,
// and a message box's icon.
#include <QFrame>
#include <QLabel>
#include <QStyle>

#include "peer.h"

namespace zarvo::standin::qt {

QWidget* QtPeer::buildStatic(const Window& control, QWidget* parent) {
    UINT type = control.style & SS_TYPEMASK;
    if (type == SS_ETCHEDFRAME) {
        auto* frame = new QFrame(parent);
        frame->setFrameStyle(QFrame::Box | QFrame::Sunken);
        frame->setLineWidth(1);
        return frame;
    }
    auto* label = new QLabel(parent);
    if (type == SS_ICON) {
        // Named as Windows names its system icons: IDI_HAND, IDI_QUESTION, IDI_EXCLAMATION, IDI_ASTERISK.
        static const QHash<QString, QStyle::StandardPixmap> kIcons = {{"#32513", QStyle::SP_MessageBoxCritical}, {"#32514", QStyle::SP_MessageBoxQuestion},
                                                                     {"#32515", QStyle::SP_MessageBoxWarning}, {"#32516", QStyle::SP_MessageBoxInformation}};
        if (auto found = kIcons.constFind(fromModel(control.text)); found != kIcons.constEnd()) {
            label->setPixmap(label->style()->standardIcon(*found).pixmap(label->style()->pixelMetric(QStyle::PM_MessageBoxIconSize)));
        }
        return label;
    }
    label->setTextFormat(Qt::PlainText);
    label->setAlignment((type == SS_CENTER ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignTop);
    label->setWordWrap(type == SS_LEFT || type == SS_CENTER);
    return label;
}

void QtPeer::applyStaticText(const Window& control, QWidget* widget) {
    auto* label = qobject_cast<QLabel*>(widget);
    if (label && (control.style & SS_TYPEMASK) != SS_ICON) label->setText(plainText(control.text, !(control.style & SS_NOPREFIX)));
}

}  // namespace zarvo::standin::qt
