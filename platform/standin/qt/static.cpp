// The Qt view of static controls: word-wrapping labels, and the etched frame the Large layout draws around its fields.
#include <QFrame>
#include <QLabel>

#include "peer.h"

namespace zarvo::standin::qt {

QWidget* QtPeer::buildStatic(const Window& control, QWidget* client) {
    UINT type = control.style & SS_TYPEMASK;
    if (type == SS_ETCHEDFRAME) {
        auto* frame = new QFrame(client);
        frame->setFrameStyle(QFrame::Box | QFrame::Sunken);
        frame->setLineWidth(1);
        return frame;
    }
    auto* label = new QLabel(client);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment((type == SS_CENTER ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignTop);
    label->setWordWrap(type == SS_LEFT || type == SS_CENTER);
    return label;
}

void QtPeer::applyStaticText(const Window& control, QWidget* widget) {
    if (auto* label = qobject_cast<QLabel*>(widget)) label->setText(plainText(control.text, !(control.style & SS_NOPREFIX)));
}

}  // namespace zarvo::standin::qt
