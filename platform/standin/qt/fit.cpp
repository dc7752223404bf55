// Dialog base units for whatever font the desktop gives. Measured from the font as Windows measures a dialog's font,
// then grown, by one factor in both directions so that the templates keep their proportions, until the text of every
// control in every template that uses the font fits its rectangle as the view draws it.
#include <QApplication>
#include <QFontMetrics>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

#include "peer.h"

namespace zarvo::standin::qt {

namespace {

constexpr double kMostGrowth = 3.0;  // a font that needs more than this will not fit in any case

// The lines a word-wrapping label shows text in at this width: its own lines, each wrapped as QPainter wraps them.
QStringList wrappedLines(const QString& text, const QFont& font, int width) {
    QStringList lines;
    for (const QString& paragraph : text.split('\n')) {
        QTextLayout layout(paragraph, font);
        QTextOption option;
        option.setWrapMode(QTextOption::WordWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        bool any = false;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            lines << paragraph.mid(line.textStart(), line.textLength()).trimmed();
            any = true;
        }
        layout.endLayout();
        if (!any) lines << QString();
    }
    return lines;
}

// Whether the first count lines, laid out as QPainter::drawText lays them out, in the rectangle with that alignment,
// stay inside it: no line wider, and their height (which drawText takes from the font's unrounded metrics) within it.
bool linesFit(const QFontMetrics& metrics, const QStringList& lines, int count, const QRect& room, int alignment) {
    if (count <= 0 || lines.isEmpty()) return true;
    QRect needed = metrics.boundingRect(room, alignment, lines.mid(0, count).join('\n'));
    return room.contains(needed);
}

struct Measure {
    const QFont& font;
    QFontMetrics metrics;
    QStyle* style;
};

// Whether one control's text fits, at these base units, in the part of its rectangle the client area shows.
bool controlFits(const rc::ControlTemplate& c, const rc::DialogTemplate& t, BaseUnits base, const Measure& m) {
    if (!(c.style & WS_VISIBLE)) return true;
    QRect rect(mulDiv(c.x, base.x, 4), mulDiv(c.y, base.y, 8), mulDiv(c.cx, base.x, 4), mulDiv(c.cy, base.y, 8));
    QRect visible = rect & QRect(0, 0, mulDiv(t.cx, base.x, 4), mulDiv(t.cy, base.y, 8));
    if (visible.isEmpty()) return true;  // beyond the client area by design, as the Small layout's panels are
    if (c.className == "STATIC") {
        UINT type = c.style & SS_TYPEMASK;
        if (type != SS_LEFT && type != SS_CENTER) return true;
        QStringList lines = wrappedLines(plainText(c.text, !(c.style & SS_NOPREFIX)), m.font, rect.width());
        // A rectangle holds a line of the dialog font per 8 units, the more of its own lines a text has are cut by
        // design (a panel's third line); wrapping must add no line beyond what it holds.
        int visibleUnits = std::min(c.y + c.cy, t.cy) - std::max(c.y, 0);
        int room = std::max(1, visibleUnits / 8), own = static_cast<int>(plainText(c.text, false).count('\n')) + 1;
        int alignment = ((c.style & SS_TYPEMASK) == SS_CENTER ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignTop;
        return lines.size() <= std::max(room, own) && linesFit(m.metrics, lines, room, visible, alignment);
    }
    if (c.className == "EDIT") {
        // A line edit draws one line in the middle of what its frame leaves, two pixels in from the sides.
        QStyleOptionFrame option;
        int frame = (c.style & WS_BORDER) ? m.style->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, nullptr) : 0;
        QRect inside = visible.adjusted(frame + 2, frame, -frame - 2, -frame);
        return inside.height() >= m.metrics.height() && m.metrics.horizontalAdvance(plainText(c.text, false)) <= inside.width();
    }
    UINT type = c.style & BS_TYPEMASK;
    if (type == BS_GROUPBOX) {
        // The title stands 6 pixels in, with 2 pixels on each side.
        QString title = plainText(c.text, true);
        return title.isEmpty() || m.metrics.horizontalAdvance(title) + 16 <= rect.width();
    }
    QRect room = buttonTextRect(type, rect.size(), m.style).translated(rect.topLeft()) & visible;
    QStringList lines = buttonLines(c.text, c.style, m.metrics, room.width());
    int alignment = type == BS_PUSHBUTTON ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter;
    return linesFit(m.metrics, lines, static_cast<int>(lines.size()), room, alignment);
}

bool templatesFit(const std::vector<const rc::DialogTemplate*>& templates, BaseUnits base, const Measure& m) {
    for (const rc::DialogTemplate* t : templates) {
        for (const rc::ControlTemplate& c : t->controls) {
            if (!controlFits(c, *t, base, m)) return false;
        }
    }
    return true;
}

}  // namespace

BaseUnits QtPeer::dialogBaseUnits(int points) {
    QFont font = dialogFont(points);
    QString key = font.key();
    if (auto found = baseUnits_.constFind(key); found != baseUnits_.constEnd()) return *found;
    Measure m{font, QFontMetrics(font), QApplication::style()};
    // As Windows measures a dialog font: the average width of the 52 letters, rounded, and the full height.
    int letters = m.metrics.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    BaseUnits measured{std::max(1, (letters / 26 + 1) / 2), std::max(1, m.metrics.height())};

    std::vector<const rc::DialogTemplate*> templates;
    for (const auto& [id, t] : rc::programResources().dialogs) {
        if (dialogFont((t.style & DS_SETFONT) ? t.fontPoints : 0) == font) templates.push_back(&t);
    }
    BaseUnits chosen = measured;
    for (double growth = 1.0; growth <= kMostGrowth; growth += 0.01) {
        BaseUnits candidate{static_cast<int>(std::lround(measured.x * growth)), static_cast<int>(std::lround(measured.y * growth))};
        if (growth > 1.0 && candidate.x == chosen.x && candidate.y == chosen.y) continue;
        chosen = candidate;
        if (templatesFit(templates, chosen, m)) break;
    }
    baseUnits_.insert(key, chosen);
    return chosen;
}

}  // namespace zarvo::standin::qt
