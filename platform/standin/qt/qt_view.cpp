// The Qt 6 view of the stand-in's model: real windows that mirror the model's dialogs and controls, and feed
// the user's typing, clicks, keys and close button back into the model's queue.
#include "qt_view.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QFrame>
#include <QGroupBox>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QStyle>
#include <QWindow>

#include <unistd.h>

#include "resources.h"

namespace zarvo::standin::qt {

namespace {

// The top-level widget of a dialog. Its close button is the user's request, which goes to the model;
// the window goes when the model destroys it.
class DialogWindow : public QWidget {
public:
    DialogWindow(HWND handle, QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags), handle_(handle) {}

protected:
    // Ignoring the event keeps Qt from hiding the widget. The request travels as SC_CLOSE, the
    // same message closeMainWindows() posts, so the program may still refuse it; the widget goes
    // in QtPeer::destroy().
    void closeEvent(QCloseEvent* event) override {
        event->ignore();
        InputEvent close;
        close.message = WM_SYSCOMMAND;
        close.target = handle_;
        close.wParam = SC_CLOSE;
        Model::get().postInput(close);
    }

private:
    HWND handle_;
};

// The length is passed along, so a text holding a zero byte is not cut there. The bytes are read
// in the locale's 8-bit encoding, which clipboardText() uses for the way back.
QString fromModel(const std::string& text) { return QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size())); }

// Qt draws '&' as a mnemonic on buttons too, and would then click them itself: a literal one is doubled.
QString buttonText(const std::string& text) { return plainText(text, true).replace('&', "&&"); }

// Word-wraps text to a width, as BS_MULTILINE has Windows do, keeping the line breaks it already has.
QString wrapText(const QString& text, const QFontMetrics& metrics, int width) {
    // Greedy wrapping: a word joins the line while the result still fits. At 10 pixels a character
    // and a width of 70, "one two three" gives "one two" (exactly 70, which fits) and then
    // "three". A single word wider than the width gets a line of its own and is not broken.
    QStringList lines;
    for (const QString& paragraph : text.split('\n')) {
        QString line;
        for (const QString& word : paragraph.split(' ')) {
            QString candidate = line.isEmpty() ? word : line + ' ' + word;
            // The text comes from buttonText(), where a literal '&' is doubled; it is measured
            // with the pairs folded back to one, as Qt will draw it.
            if (!line.isEmpty() && metrics.horizontalAdvance(candidate.replace("&&", "&")) > width) {
                lines << line;
                line = word;
            } else {
                // Joined anew rather than taken from candidate, because replace() above changes
                // candidate in place and the "&&" pairs have to survive into the result.
                line = line.isEmpty() ? word : line + ' ' + word;
            }
        }
        // This also runs for an empty paragraph, so blank lines in the text stay.
        lines << line;
    }
    return lines.join('\n');
}

// Gives the Windows virtual key for a Qt key, or 0 for a key outside the table that types nothing,
// which keyEvent() then drops. The code says which key it is, not which character: Shift does not
// change it, and 'a' and 'A' are both 'A'.
UINT virtualKeyOf(const QKeyEvent* event) {
    int key = event->key();
    // Windows uses the ASCII codes of the digits and capital letters as their virtual keys, so
    // Key_5 becomes '5' (0x35). The function keys run in sequence in both systems: Key_F3 is VK_F1
    // + 2, which is VK_F3.
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return static_cast<UINT>('0' + (key - Qt::Key_0));
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return static_cast<UINT>('A' + (key - Qt::Key_A));
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12) return static_cast<UINT>(VK_F1 + (key - Qt::Key_F1));
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Tab:
    // Qt reports Shift+Tab as a key of its own; Windows sees VK_TAB with Shift held, and
    // keyEvent() passes the Shift in the modifiers.
    case Qt::Key_Backtab: return VK_TAB;
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Delete: return VK_DELETE;
    case Qt::Key_Insert: return VK_INSERT;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_Space: return VK_SPACE;
    default: break;
    }
    return event->text().isEmpty() ? 0 : 0xBA;  // some punctuation key; its character says the rest
}

// Compares the patterns as sorted lists, so neither their order nor the separator counts:
// "*.b;*.a" equals "*.a *.b". A repeated pattern does count, and so does upper or lower case.
bool sameFilterPatterns(const QString& a, const QString& b) {
    auto split = [](const QString& s) {
        QStringList parts = s.split(QRegularExpression("[;\\s]+"), Qt::SkipEmptyParts);
        parts.sort();
        return parts;
    };
    return split(a) == split(b);
}

}  // namespace

// A face outside the list is asked for by name, and Qt substitutes another font if it is not
// installed. A size of 0 or less keeps the size the font already has.
QFont dialogFont(const std::string& face, int points) {
    // The faces Windows dialogs name stand for "the system's dialog font"; here that is the desktop's.
    static const char* const kWindowsFaces[] = {"MS Sans Serif", "MS Shell Dlg", "MS Shell Dlg 2", "Microsoft Sans Serif",
                                                "Tahoma", "Segoe UI", "System"};
    // A dialog that names no face gets the desktop's font as well.
    bool windowsFace = face.empty();
    for (const char* known : kWindowsFaces) windowsFace = windowsFace || QString::fromLocal8Bit(face).compare(known, Qt::CaseInsensitive) == 0;
    QFont font = windowsFace ? QFontDatabase::systemFont(QFontDatabase::GeneralFont) : QFont(fromModel(face));
    if (points > 0) font.setPointSize(points);
    return font;
}

// "R&&D &File" becomes "R&D File" with mnemonics set and stays as it is without. Dropping '\r'
// turns "\r\n" into the single "\n" that Qt and wrapText() break lines at.
QString plainText(const std::string& text, bool mnemonics) {
    QString result;
    QString source = fromModel(text);
    for (qsizetype i = 0; i < source.size(); ++i) {
        QChar c = source[i];
        if (c == '\r') continue;
        if (mnemonics && c == '&') {
            // The bounds test comes first because '&' may be the last character; such a trailing
            // one is dropped like a mnemonic mark.
            if (i + 1 < source.size() && source[i + 1] == '&') {
                result += '&';
                // Steps over the second '&' so that it does not start a pair or mnemonic of its
                // own: "&&&x" gives "&x".
                ++i;
            }
            continue;
        }
        result += c;
    }
    return result;
}

// Builds one Qt name filter from a label and its patterns, which Windows separates with ';' and Qt
// with spaces. "All Files (*.*)" with "*.*" becomes "All Files (*)", and a plain "Text" with
// "*.txt" becomes "Text (*.txt)".
QString nameFilter(const std::string& description, const std::string& patterns) {
    QStringList parts = fromModel(patterns).split(';', Qt::SkipEmptyParts);
    for (QString& part : parts) {
        part = part.trimmed();
        // Windows matches "*.*" against files without an extension too; Qt would insist on the
        // dot.
        if (part == "*.*") part = "*";
    }
    QString qtPatterns = parts.join(' ');
    QString label = fromModel(description);
    // Qt takes the patterns from the label's trailing "(...)": it has to name the patterns Qt matches.
    static const QRegularExpression trailing("^(.*)\\(([^()]*)\\)\\s*$");
    QRegularExpressionMatch match = trailing.match(label);
    if (match.hasMatch()) {
        // A label that already names the same patterns, such as "Text (*.txt)" with "*.txt", is
        // kept untouched. Otherwise its bracket is replaced, not added to, since Qt reads the last
        // one.
        if (sameFilterPatterns(match.captured(2), qtPatterns)) return label;
        return match.captured(1).trimmed() + " (" + qtPatterns + ")";
    }
    return label + " (" + qtPatterns + ")";
}

// ---- The peer ----

QtPeer::QtPeer() : model_(Model::get()) {
    // The application object has to exist before the peer is made: pixmaps need it, and the event
    // filter below is installed on it. Without this icon resource, icon_ gets no images here and
    // the windows are simply given it as it is.
    if (const IconFile* file = Resources::get().icon(rc::ResourceName::number(1))) {
        QByteArray bytes(reinterpret_cast<const char*>(file->bytes.data()), static_cast<qsizetype>(file->bytes.size()));
        // The buffer reads straight from bytes, so bytes has to outlive both the buffer and the
        // reader.
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, "ico");
        // An .ico file holds the same picture in several sizes. Each one that decodes is added,
        // which lets Qt pick the nearest size for a title bar or task switcher; one that fails is
        // skipped.
        for (int i = 0; i < reader.imageCount(); ++i) {
            reader.jumpToImage(i);
            QImage image = reader.read();
            if (!image.isNull()) icon_.addPixmap(QPixmap::fromImage(image));
        }
    }
    // Installed on the application, the filter sees the events of every widget, those of Qt's own
    // dialogs and menus included. eventFilter() sorts out the ones that belong to the model
    // through handles_.
    qApp->installEventFilter(this);
}

QtPeer::~QtPeer() {
    // The application object may already be gone when the peer is destroyed, and qApp is null
    // then.
    if (qApp) qApp->removeEventFilter(this);
}

// Measured once on a bar that is never shown, then kept; 0 means not measured yet. build() and
// applyGeometry() must use the same height, or the client area would shift against the menu bar.
int QtPeer::menuBarHeight() {
    if (menuBarHeight_ == 0) {
        QMenuBar probe;
        probe.setNativeMenuBar(false);
        // The probe needs an entry, since the bar's height comes from the items in it.
        probe.addMenu("&File");
        menuBarHeight_ = probe.sizeHint().height();
    }
    return menuBarHeight_;
}

// Keeps the thickness of the window manager's frame for frameSize() and systemMetric(), which may
// be asked before a window is on screen.
void QtPeer::rememberFrame(QWidget* window) {
    QRect frame = window->frameGeometry(), inner = window->geometry();
    // Equal rectangles mean that no frame is known, for instance because the window manager has
    // not added it yet; the earlier values are then kept instead of being overwritten with zeros.
    if (frame == inner || !window->isVisible()) return;
    // With the frame at (100, 50) and the inside at (104, 80), the left margin is 4 and the top
    // margin 30. QRect's right() and bottom() lie one pixel inside the edge, but they do so in
    // both rectangles, so the differences come out right.
    frame_ = QMargins(inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(), frame.bottom() - inner.bottom());
}

// Returns false when there is no application to wait with. True means that Qt has had its turn,
// not that a message has arrived, so the caller has to look at the queue again.
bool QtPeer::waitForInput() {
    if (!QCoreApplication::instance()) return false;
    // Nothing here runs QApplication::exec(), so widgets given up with deleteLater() go now.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Tested before the wait: with a message already queued, processEvents() could block until the
    // user does something else and leave that message lying.
    if (model_.hasPendingMessages()) return true;
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    return true;
}

// The model turns a template's dialog units into pixels with these numbers, so they have to be
// measured in the same font that build() gives the window. A size of 0 or less is measured as 8
// points.
BaseUnits QtPeer::dialogBaseUnits(const std::string& face, int points) {
    // As Windows measures a dialog font: the average width of the 52 letters, rounded, and the full height.
    QFontMetrics metrics(dialogFont(face, points > 0 ? points : 8));
    int letters = metrics.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    // Dividing by 26 and then halving with 1 added rounds the average over 52 letters: 340 pixels
    // give 340 / 26 = 13, then (13 + 1) / 2 = 7, where 340 / 52 is about 6.5. Neither unit falls
    // below 1.
    return {std::max(1, (letters / 26 + 1) / 2), std::max(1, metrics.height())};
}

// The style is not looked at: every window gets the margins rememberFrame() stored last. The menu
// bar counts towards the top because, as on Windows, it lies outside the client area.
FrameSize QtPeer::frameSize(DWORD, DWORD, bool menuBar) {
    return {frame_.left(), frame_.top() + (menuBar ? menuBarHeight() : 0), frame_.right(), frame_.bottom()};
}

// An empty result means that this view has no answer for the index, be it unknown or not yet
// measurable.
std::optional<int> QtPeer::systemMetric(int index) {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return std::nullopt;
    QRect whole = screen->geometry(), work = screen->availableGeometry();
    switch (index) {
    case SM_CXSCREEN: return whole.width();
    case SM_CYSCREEN: return whole.height();
    // Windows counts a maximised window's sizing borders, which hang off the work area, 8 pixels a side.
    case SM_CXMAXIMIZED: return work.width() + 16;
    case SM_CYMAXIMIZED: return work.height() + 16;
    case SM_CXFULLSCREEN: return work.width();
    // The client height of a maximised window: the work area less the title bar and top border.
    case SM_CYFULLSCREEN: return work.height() - frame_.top();
    case SM_CXSMICON:
    case SM_CYSMICON: return QApplication::style()->pixelMetric(QStyle::PM_SmallIconSize);
    case SM_CXICON:
    case SM_CYICON: return QApplication::style()->pixelMetric(QStyle::PM_LargeIconSize);
    case SM_CYMENU: return menuBarHeight();
    case SM_CYCAPTION:
        // The top margin holds the title bar and a border, and the border is taken to be as thick
        // as the left one: a top of 30 and a left of 4 give a caption of 26. Until a frame with a
        // title bar has been seen there is no answer.
        if (frame_.top() > frame_.left()) return frame_.top() - frame_.left();
        return std::nullopt;
    case SM_CXFIXEDFRAME:
    case SM_CYFIXEDFRAME:
        if (frame_.left() > 0) return frame_.left();
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

RECT QtPeer::workArea() {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return Peer::workArea();
    QRect work = screen->availableGeometry();
    // A RECT's right and bottom lie just past the last pixel, while QRect's right() and bottom()
    // name the last pixel itself. A 1920 pixel wide area at 0 must give 1920, not 1919, hence the
    // sums.
    return {work.left(), work.top(), work.left() + work.width(), work.top() + work.height()};
}

// Tells whether the text fits the field without scrolling. A window that has no line edit here is
// judged by the base class.
bool QtPeer::textFits(const Window& edit, const std::string& text) {
    auto* field = qobject_cast<QLineEdit*>(widgets_.value(edit.handle).data());
    if (!field) return Peer::textFits(edit, text);
    // The field's width less its frame, Qt's two-pixel margins, the text margins and the caret.
    int frame = field->hasFrame() ? field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, field) : 0;
    QMargins margins = field->textMargins();
    // A field 100 pixels wide with a frame of 2 and no text margins leaves 100 - 4 - 4 - 1 = 91
    // pixels; a text of exactly 91 still fits.
    int room = field->width() - 2 * frame - 4 - margins.left() - margins.right() - 1;
    return field->fontMetrics().horizontalAdvance(fromModel(text)) <= room;
}

// Gives the window's real place on the screen, or false before it has been shown, when the window
// manager has not placed it and the numbers would mean nothing. As in workArea(), right and bottom
// are exclusive.
bool QtPeer::windowRect(HWND window, RECT& outer, POINT& clientOrigin) {
    auto found = tops_.constFind(window);
    if (found == tops_.constEnd() || !found->window || !found->client || !found->shown) return false;
    QRect frame = found->window->frameGeometry();
    outer = {frame.left(), frame.top(), frame.left() + frame.width(), frame.top() + frame.height()};
    // The origin is taken from the client widget, not the window, so it lies below the menu bar as
    // well as the title bar.
    QPoint origin = found->client->mapToGlobal(QPoint(0, 0));
    clientOrigin = {origin.x(), origin.y()};
    return true;
}

// ---- Building and mirroring ----

void QtPeer::changed(HWND window, Change what) {
    // Creating and destroying change the maps, so they are kept apart from update(), which needs
    // both the model's window and its widget to exist.
    switch (what) {
    case Change::Created:
        build(window);
        return;
    case Change::Destroyed:
        destroy(window);
        return;
    default:
        update(window, what);
    }
}

// Makes the widgets of a whole dialog, window and controls, but does not show them; that waits for
// Change::Visible. A handle that already has a window is left alone.
void QtPeer::build(HWND handle) {
    Window* w = model_.find(handle);
    if (!w || tops_.contains(handle)) return;
    // An owner without widgets counts as none. With one, Qt keeps the dialog above its owner.
    QWidget* owner = w->owner && tops_.contains(w->owner) ? tops_[w->owner].window.data() : nullptr;
    // CustomizeWindowHint switches off Qt's default set of title bar buttons, so that the style
    // bits below decide which ones appear.
    Qt::WindowFlags flags = (owner ? Qt::Dialog : Qt::Window) | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (w->style & WS_SYSMENU) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (w->style & WS_MINIMIZEBOX) flags |= Qt::WindowMinimizeButtonHint;
    if (w->style & WS_MAXIMIZEBOX) flags |= Qt::WindowMaximizeButtonHint;
    if (!(w->style & WS_THICKFRAME)) flags |= Qt::MSWindowsFixedSizeDialogHint;
    if (w->exStyle & WS_EX_TOPMOST) flags |= Qt::WindowStaysOnTopHint;
    auto* window = new DialogWindow(handle, owner, flags);
    window->setWindowTitle(fromModel(w->text));
    window->setFont(dialogFont(w->fontFace, w->fontPoints));
    window->setWindowIcon(icon_);
    TopLevel top;
    top.window = window;
    int menuHeight = 0;
    if (w->menu) {
        // A menu bar sits above the client area, as on Windows, and draws in the desktop's menu font.
        auto* bar = new QMenuBar(window);
        bar->setNativeMenuBar(false);
        bar->setFont(QApplication::font());
        menuHeight = menuBarHeight();
        bar->setGeometry(0, 0, w->client.cx, menuHeight);
        top.menuBar = bar;
    }
    // The controls live in a widget of their own below the menu bar, so the model's client
    // coordinates can be used unchanged.
    auto* client = new QWidget(window);
    client->setGeometry(0, menuHeight, w->client.cx, w->client.cy);
    top.client = client;
    // The size is fixed to the client area plus the bar: 300 by 200 with a bar of 22 makes a
    // window of 300 by 222, the client starting at y = 22. applyGeometry() repeats this sum and
    // has to stay in step.
    window->setFixedSize(w->client.cx, w->client.cy + menuHeight);
    window->move(w->rect.left, w->rect.top);
    tops_.insert(handle, top);
    widgets_.insert(handle, window);
    handles_.insert(window, handle);
    // Window and client share one handle, so an event on either finds the dialog. Where the
    // difference matters, eventFilter() compares the widget with widgets_, which names the window.
    handles_.insert(client, handle);
    for (HWND child : w->children) {
        Window* c = model_.find(child);
        if (!c) continue;
        QWidget* widget = buildControl(*c, client);
        widgets_.insert(child, widget);
        handles_.insert(widget, child);
    }
    // Texts come after geometry and font, because a BS_MULTILINE button is wrapped to its width
    // with its own font metrics.
    for (HWND child : w->children) {
        if (Window* c = model_.find(child)) applyText(*c, widgets_.value(child));
    }
    // Needs the entry made in tops_ above, where rebuildMenuBar() looks for the bar.
    if (top.menuBar) rebuildMenuBar(handle);
}

// Creates the widget for one control with its place, visibility, enabled state and check mark. The
// text is left to applyText() and the entry in the maps to build(). The client owns the widget,
// and each branch has to set it, since the lines after the switch use it untested.
QWidget* QtPeer::buildControl(const Window& c, QWidget* client) {
    QWidget* widget = nullptr;
    switch (c.kind) {
    case ControlKind::Edit: {
        auto* field = new QLineEdit(client);
        field->setFrame((c.style & WS_BORDER) || (c.exStyle & WS_EX_CLIENTEDGE));
        Qt::Alignment alignment = (c.style & ES_CENTER) ? Qt::AlignHCenter : (c.style & ES_RIGHT) ? Qt::AlignRight : Qt::AlignLeft;
        field->setAlignment(alignment | Qt::AlignVCenter);
        field->setReadOnly(c.style & ES_READONLY);
        if (c.style & ES_PASSWORD) field->setEchoMode(QLineEdit::Password);
        // Editing is the model's: no context menu, no drops, no input method, no middle-button paste.
        field->setContextMenuPolicy(Qt::NoContextMenu);
        field->setAcceptDrops(false);
        field->setDragEnabled(false);
        field->setAttribute(Qt::WA_InputMethodEnabled, false);
        HWND handle = c.handle;
        // Tells the model where the user has put the caret and selection. Qt names the selection
        // by its start and end, the model by anchor and caret, so the anchor is the end the caret
        // is not at: for 2 to 5 with the caret at 2, the anchor is 5. Without a selection both are
        // the caret.
        auto reportSelection = [this, field, handle] {
            // applyText() and applySelection() set off these same signals; without this test the
            // model's own changes would come back to it as the user's.
            if (applying_) return;
            int caret = field->cursorPosition();
            int anchor = caret;
            if (field->hasSelectedText()) {
                int start = field->selectionStart(), end = field->selectionEnd();
                anchor = caret == start ? end : start;
            }
            model_.userSelection(handle, anchor, caret);
        };
        // Both signals are needed: moving the caret with nothing selected does not change the
        // selection.
        connect(field, &QLineEdit::selectionChanged, this, reportSelection);
        connect(field, &QLineEdit::cursorPositionChanged, this, reportSelection);
        // Any change that slipped past the model is taken back.
        connect(field, &QLineEdit::textEdited, this, [this, field, handle] {
            // Qt sends textEdited for the user's edits but not for setText(), so putting the
            // model's text back does not call this handler again.
            if (Window* w = model_.find(handle)) applyText(*w, field);
        });
        widget = field;
        break;
    }
    case ControlKind::Static: {
        // The low bits hold one type number, not separate flags, so the type is compared as a
        // whole; SS_NOPREFIX and SS_CENTERIMAGE lie outside the mask.
        UINT type = c.style & SS_TYPEMASK;
        if (type == SS_ETCHEDFRAME || type == SS_ETCHEDHORZ || type == SS_ETCHEDVERT || type == SS_BLACKFRAME ||
            type == SS_GRAYFRAME || type == SS_WHITEFRAME) {
            auto* frame = new QFrame(client);
            QFrame::Shape shape = type == SS_ETCHEDHORZ ? QFrame::HLine : type == SS_ETCHEDVERT ? QFrame::VLine : QFrame::Box;
            // Relies on the three etched types having neighbouring numbers.
            bool etched = type >= SS_ETCHEDHORZ && type <= SS_ETCHEDFRAME;
            frame->setFrameStyle(shape | (etched ? QFrame::Sunken : QFrame::Plain));
            frame->setLineWidth(1);
            widget = frame;
        } else if (type == SS_BLACKRECT || type == SS_GRAYRECT || type == SS_WHITERECT) {
            auto* rect = new QFrame(client);
            // A frame without a shape paints nothing of its own, so the colour shows only because
            // Qt fills the background. The colours are taken from the palette and follow a dark
            // desktop theme.
            rect->setAutoFillBackground(true);
            QPalette palette = rect->palette();
            palette.setColor(QPalette::Window, type == SS_BLACKRECT ? palette.color(QPalette::WindowText)
                                               : type == SS_GRAYRECT ? palette.color(QPalette::Mid) : palette.color(QPalette::Base));
            rect->setPalette(palette);
            widget = rect;
        } else {
            auto* label = new QLabel(client);
            // Otherwise QLabel would guess, and a text that looks like HTML would be shown
            // formatted.
            label->setTextFormat(Qt::PlainText);
            Qt::Alignment alignment = type == SS_CENTER ? Qt::AlignHCenter : type == SS_RIGHT ? Qt::AlignRight : Qt::AlignLeft;
            label->setAlignment(alignment | ((c.style & SS_CENTERIMAGE) ? Qt::AlignVCenter : Qt::AlignTop));
            // The three plain alignments wrap, as on Windows; the remaining text types stay on
            // their own lines and are left-aligned.
            label->setWordWrap(type == SS_LEFT || type == SS_CENTER || type == SS_RIGHT);
            widget = label;
        }
        break;
    }
    case ControlKind::Button: {
        switch (c.buttonType()) {
        case BS_GROUPBOX: {
            // As Windows draws it: an etched frame whose top line runs through the middle of the title.
            auto* group = new QGroupBox(client);
            group->setStyleSheet(
                "QGroupBox { border: 2px groove palette(mid); margin-top: 0.5em; }"
                "QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left; left: 6px; padding: 0 2px;"
                " background-color: palette(window); }");
            widget = group;
            break;
        }
        case BS_CHECKBOX:
        case BS_AUTOCHECKBOX:
        case BS_3STATE:
        case BS_AUTO3STATE: {
            auto* box = new QCheckBox(client);
            box->setTristate(c.buttonType() == BS_3STATE || c.buttonType() == BS_AUTO3STATE);
            widget = box;
            break;
        }
        case BS_RADIOBUTTON:
        case BS_AUTORADIOBUTTON: {
            auto* radio = new QRadioButton(client);
            radio->setAutoExclusive(false);  // the model clears the others of the group
            widget = radio;
            break;
        }
        default: {
            auto* push = new QPushButton(client);
            // With auto-default on, Qt would give the default look to whichever button has the
            // focus; here the button type alone decides.
            push->setAutoDefault(false);
            push->setDefault(c.buttonType() == BS_DEFPUSHBUTTON);
            widget = push;
        }
        }
        break;
    }
    case ControlKind::Dialog:
    case ControlKind::Other:
        // Kinds without a widget of their own show their class name in brackets as a placeholder,
        // which applyText() leaves in place.
        widget = new QLabel(QString("[%1]").arg(fromModel(c.className)), client);
        break;
    }
    widget->setGeometry(c.rect.left, c.rect.top, c.rect.right - c.rect.left, c.rect.bottom - c.rect.top);
    widget->setVisible(c.visibleFlag());
    widget->setEnabled(c.enabledFlag());
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        button->setCheckable(qobject_cast<QCheckBox*>(widget) || qobject_cast<QRadioButton*>(widget));
        // 2, 1 and 0 are Qt's values for checked, partially checked and unchecked.
        if (auto* box = qobject_cast<QCheckBox*>(widget)) box->setCheckState(static_cast<Qt::CheckState>(c.check == BST_CHECKED ? 2 : c.check == BST_INDETERMINATE ? 1 : 0));
        else if (button->isCheckable()) button->setChecked(c.check == BST_CHECKED);
    }
    return widget;
}

// Takes a dialog or a single control. For a dialog the controls are only taken out of the maps:
// their widgets are children of its client and are deleted with the window.
void QtPeer::destroy(HWND handle) {
    if (Window* w = model_.find(handle)) {
        for (HWND child : w->children) handles_.remove(widgets_.take(child).data());
    }
    if (tops_.contains(handle)) {
        TopLevel top = tops_.take(handle);
        handles_.remove(top.window.data());
        handles_.remove(top.client.data());
        widgets_.remove(handle);
        if (top.window) {
            top.window->hide();
            // Deletion is put off because a handler of this very widget may still be running.
            // waitForInput() carries it out; hide() takes the window off the screen at once.
            top.window->deleteLater();
        }
        return;
    }
    if (QPointer<QWidget> widget = widgets_.take(handle)) {
        handles_.remove(widget.data());
        widget->hide();
        widget->deleteLater();
    }
}

// Shows the model's text in the form the widget needs. applying_ is a counter, not a flag, because
// applySelection() is called from inside and raises it again: it goes 1, 2, 1, 0, and stays above
// zero until the outer call is done.
void QtPeer::applyText(const Window& w, QWidget* widget) {
    if (!widget) return;
    ++applying_;
    if (w.topLevel()) {
        widget->setWindowTitle(fromModel(w.text));
    } else if (auto* field = qobject_cast<QLineEdit*>(widget)) {
        field->setText(fromModel(w.text));
        // setText() moves the caret to the end and drops the selection, so the model's own is put
        // back.
        applySelection(w, field);
    } else if (auto* label = qobject_cast<QLabel*>(widget)) {
        // With SS_NOPREFIX an '&' is ordinary text and stays.
        if (w.kind == ControlKind::Static) label->setText(plainText(w.text, !(w.style & SS_NOPREFIX)));
    } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
        group->setTitle(buttonText(w.text));
    } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        QString text = buttonText(w.text);
        if (w.style & BS_MULTILINE) {
            // The width lost to the check or radio mark and its gap. At a width of 100 with a mark
            // of 16 and a gap of 6, the text wraps at 100 - 22 - 2 = 76 pixels. A push button has
            // no mark and gives up a fixed 8.
            int indicator = 0;
            QStyle* style = button->style();
            if (qobject_cast<QCheckBox*>(button)) {
                indicator = style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, button) + style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, button);
            } else if (qobject_cast<QRadioButton*>(button)) {
                indicator = style->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, button) +
                            style->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, nullptr, button);
            } else {
                indicator = 8;
            }
            text = wrapText(text, button->fontMetrics(), button->width() - indicator - 2);
        }
        button->setText(text);
    }
    --applying_;
}

void QtPeer::applySelection(const Window& w, QWidget* widget) {
    auto* field = qobject_cast<QLineEdit*>(widget);
    if (!field) return;
    ++applying_;
    // A negative length selects backwards and leaves the caret at the front: anchor 5 and caret 2
    // become setSelection(5, -3). Without a selection, setting the caret also clears any old one.
    if (w.anchor == w.caret) field->setCursorPosition(w.caret);
    else field->setSelection(w.anchor, w.caret - w.anchor);
    --applying_;
}

// The window is sized from the client area, controls from their rectangle within it. A top-level
// widget in widgets_ also has its entry in tops_, since build() adds both and destroy() removes
// both.
void QtPeer::applyGeometry(const Window& w) {
    QWidget* widget = widgets_.value(w.handle);
    if (!widget) return;
    if (w.topLevel()) {
        TopLevel& top = tops_[w.handle];
        int menuHeight = top.menuBar ? menuBarHeight() : 0;
        widget->setFixedSize(w.client.cx, w.client.cy + menuHeight);
        if (top.client) top.client->setGeometry(0, menuHeight, w.client.cx, w.client.cy);
        widget->move(w.rect.left, w.rect.top);
        return;
    }
    widget->setGeometry(w.rect.left, w.rect.top, w.rect.right - w.rect.left, w.rect.bottom - w.rect.top);
    applyText(w, widget);  // multi-line texts wrap anew
}

// Gives the keyboard focus to the control the model names. If the dialog itself has it, or the
// control has no widget, the client takes it, so that keys still arrive at something eventFilter()
// knows.
void QtPeer::applyFocus(HWND topHandle) {
    Window* top = model_.find(topHandle);
    auto found = tops_.find(topHandle);
    if (!top || found == tops_.end() || !found->client) return;
    QWidget* target = found->client;
    if (top->focus && top->focus != topHandle) {
        if (QWidget* control = widgets_.value(top->focus)) target = control;
    }
    // Keeps the resulting FocusIn from being reported to the model as a choice of the user's.
    ++applying_;
    target->setFocus(Qt::OtherFocusReason);
    --applying_;
}

void QtPeer::applyTopmost(const Window& w, QWidget* widget) {
    bool on = (w.exStyle & WS_EX_TOPMOST) != 0;
    // Once the native window exists, only its flag changes: the widget is not hidden and shown again.
    if (QWindow* native = widget->windowHandle()) native->setFlag(Qt::WindowStaysOnTopHint, on);
    else widget->setWindowFlag(Qt::WindowStaysOnTopHint, on);
}

// Copies one changed property from the model to the widget. A change that arrives before build()
// or after destroy() finds no widget and is ignored.
void QtPeer::update(HWND handle, Change what) {
    Window* w = model_.find(handle);
    QWidget* widget = widgets_.value(handle);
    if (!w || !widget) return;
    switch (what) {
    case Change::Text:
        applyText(*w, widget);
        break;
    case Change::Check:
        ++applying_;
        if (auto* box = qobject_cast<QCheckBox*>(widget)) {
            box->setCheckState(w->check == BST_CHECKED ? Qt::Checked : w->check == BST_INDETERMINATE ? Qt::PartiallyChecked : Qt::Unchecked);
        } else if (auto* button = qobject_cast<QAbstractButton*>(widget); button && button->isCheckable()) {
            button->setChecked(w->check == BST_CHECKED);
        }
        --applying_;
        break;
    case Change::Pushed:
        // The button never gets the mouse press itself, as eventFilter() takes it, so its pressed
        // look comes from here.
        if (auto* button = qobject_cast<QAbstractButton*>(widget)) button->setDown(w->pushed);
        break;
    case Change::Enabled:
        // A disabled top-level window (the owner of a modal box) keeps its look; its input is held back.
        if (!w->topLevel()) widget->setEnabled(w->enabledFlag());
        break;
    case Change::Visible:
        if (!w->topLevel()) {
            widget->setVisible(w->visibleFlag());
        } else if (w->visibleFlag()) {
            // Moved before it is shown, so the window does not appear elsewhere first; raising,
            // activating and focusing need it on the screen and follow.
            widget->move(w->rect.left, w->rect.top);
            if (w->minimized()) widget->showMinimized();
            else widget->show();
            // From here on windowRect() answers with the real frame.
            tops_[handle].shown = true;
            widget->raise();
            widget->activateWindow();
            applyFocus(handle);
        } else {
            widget->hide();
        }
        break;
    case Change::Geometry:
        applyGeometry(*w);
        break;
    case Change::Focus:
        if (w->topLevel()) applyFocus(handle);
        break;
    case Change::Selection:
        applySelection(*w, widget);
        break;
    case Change::Topmost:
        applyTopmost(*w, widget);
        break;
    case Change::Icon:
        widget->setWindowIcon(icon_);
        break;
    case Change::MenuBar:
        rebuildMenuBar(handle);
        break;
    case Change::Minimized:
        // showMinimized() would bring a hidden window onto the task bar. A hidden one is left to
        // the Visible case, which looks at minimized() itself.
        if (!w->visibleFlag()) break;
        if (w->minimized()) widget->showMinimized();
        else if (widget->isMinimized()) widget->showNormal();
        break;
    case Change::Activated:
        widget->raise();
        widget->activateWindow();
        applyFocus(handle);
        break;
    case Change::Created:
    case Change::Destroyed:
        break;
    }
}

// ---- Menus ----

void QtPeer::fillMenu(QMenu* into, HMENU handle, HWND window, UINT message) {
    // Appends the model's items to the menu without clearing it; a caller that refills one clears
    // it first. Submenus are filled by recursion with the same window and message, so a choice at
    // any depth is posted alike. A handle the model does not know adds nothing.
    Menu* menu = model_.findMenu(handle);
    if (!menu) return;
    for (const MenuItem& item : menu->items) {
        if (item.type == MFT_SEPARATOR) {
            into->addSeparator();
            continue;
        }
        if (item.popup) {
            QMenu* popup = into->addMenu(fromModel(item.text));
            popup->setEnabled(!(item.state & MFS_GRAYED));
            fillMenu(popup, item.popup, window, message);
            continue;
        }
        QAction* action = into->addAction(fromModel(item.text));
        action->setEnabled(!(item.state & MFS_GRAYED));
        // Only a checked item shows a mark, as on Windows.
        if (item.state & MFS_CHECKED) {
            // Qt flips the mark of a checkable action when it is chosen. That does not last: the
            // menu is filled from the model again the next time it opens.
            action->setCheckable(true);
            action->setChecked(true);
        }
        if (item.state & MFS_DEFAULT) into->setDefaultAction(action);
        // Copied out because item refers into the model's list, which may have changed by the time
        // the user chooses.
        UINT id = item.id;
        connect(action, &QAction::triggered, this, [this, window, id, message] {
            InputEvent choice;
            choice.message = message;
            choice.target = window;
            choice.wParam = id;
            model_.postInput(choice);
        });
    }
}

// If the model no longer has the menu, the bar is left empty but keeps its height, which the
// window's size counts on.
void QtPeer::rebuildMenuBar(HWND handle) {
    Window* w = model_.find(handle);
    auto found = tops_.find(handle);
    if (!w || found == tops_.end() || !found->menuBar) return;
    QMenuBar* bar = found->menuBar;
    bar->clear();
    Menu* menu = model_.findMenu(w->menu);
    if (!menu) return;
    for (const MenuItem& item : menu->items) {
        if (item.type == MFT_SEPARATOR) {
            bar->addSeparator();
        } else if (item.popup) {
            QMenu* popup = bar->addMenu(fromModel(item.text));
            popup->setEnabled(!(item.state & MFS_GRAYED));
            HMENU source = item.popup;
            fillMenu(popup, source, handle, WM_COMMAND);
            // Its items are read from the model each time it opens, check marks included.
            connect(popup, &QMenu::aboutToShow, this, [this, popup, source, handle] {
                // Removes the items but not the popup or this connection, so the same handler
                // serves every opening.
                popup->clear();
                fillMenu(popup, source, handle, WM_COMMAND);
            });
        } else {
            // An entry without a popup acts as a command right in the bar.
            QAction* action = bar->addAction(fromModel(item.text));
            action->setEnabled(!(item.state & MFS_GRAYED));
            UINT id = item.id;
            connect(action, &QAction::triggered, this, [this, handle, id] {
                InputEvent choice;
                choice.message = WM_COMMAND;
                choice.target = handle;
                choice.wParam = id;
                model_.postInput(choice);
            });
        }
    }
}

// The items are copied from the model just once, so refreshSystemMenu() has to run before
// fillMenu().
void QtPeer::popUpSystemMenu(HWND handle, const QPoint& at) {
    auto found = tops_.find(handle);
    HMENU menu = model_.systemMenu(handle, false);
    if (found == tops_.end() || !found->window || !menu) return;
    model_.refreshSystemMenu(handle);
    QMenu popup(found->window);
    fillMenu(&popup, menu, handle, WM_SYSCOMMAND);
    // Runs an event loop of its own until the menu closes. The choice has then been posted by the
    // handler from fillMenu(), so the returned action is not needed.
    popup.exec(at);
}

void QtPeer::showSystemMenu(HWND window) {
    // From the keyboard (Alt+Space): where Windows puts it, at the window's top-left corner.
    auto found = tops_.find(window);
    if (found == tops_.end() || !found->client) return;
    popUpSystemMenu(window, found->client->mapToGlobal(QPoint(0, 0)));
}

void QtPeer::startMove(HWND window) {
    QWidget* widget = widgets_.value(window);
    // The window manager does the dragging. The native window exists only once the widget has been
    // created on the screen side; before that there is nothing to move.
    if (widget && widget->windowHandle()) widget->windowHandle()->startSystemMove();
}

// Sends the same request as a click on the close button, so the program can still ask or refuse.
// Windows with an owner are passed over.
void QtPeer::closeMainWindows() {
    for (auto it = tops_.constBegin(); it != tops_.constEnd(); ++it) {
        Window* w = model_.find(it.key());
        if (!w || w->owner) continue;
        InputEvent close;
        close.message = WM_SYSCOMMAND;
        close.target = it.key();
        close.wParam = SC_CLOSE;
        model_.postInput(close);
    }
}

// ---- Message boxes and the file dialog ----

std::optional<int> QtPeer::messageBox(HWND owner, const std::string& text, const std::string& title, UINT flags) {
    QWidget* parent = tops_.contains(owner) ? tops_[owner].window.data() : nullptr;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    switch (flags & MB_ICONMASK) {
    case MB_ICONHAND: icon = QMessageBox::Critical; break;
    case MB_ICONQUESTION: icon = QMessageBox::Question; break;
    case MB_ICONEXCLAMATION: icon = QMessageBox::Warning; break;
    case MB_ICONASTERISK: icon = QMessageBox::Information; break;
    default: break;
    }
    // Without mnemonics, plainText() only drops the '\r' and leaves each '&' as it is.
    QMessageBox box(icon, fromModel(title), plainText(text, false), QMessageBox::NoButton, parent);
    // Ties a Qt button to the id that Windows returns for it; the list keeps the order Windows
    // numbers the buttons in, which the default button below depends on.
    struct Choice {
        QMessageBox::StandardButton button;
        int id;
    };
    std::vector<Choice> choices;
    // Stays 0 for the types without a Cancel or single OK button, and no escape button is set for
    // those.
    int escape = 0;
    switch (flags & MB_TYPEMASK) {
    case MB_OKCANCEL: choices = {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}}; escape = IDCANCEL; break;
    case MB_ABORTRETRYIGNORE: choices = {{QMessageBox::Abort, IDABORT}, {QMessageBox::Retry, IDRETRY}, {QMessageBox::Ignore, IDIGNORE}}; break;
    case MB_YESNOCANCEL: choices = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}}; escape = IDCANCEL; break;
    case MB_YESNO: choices = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}}; break;
    case MB_RETRYCANCEL: choices = {{QMessageBox::Retry, IDRETRY}, {QMessageBox::Cancel, IDCANCEL}}; escape = IDCANCEL; break;
    default: choices = {{QMessageBox::Ok, IDOK}}; escape = IDOK; break;
    }
    for (const Choice& choice : choices) box.addButton(choice.button);
    // MB_DEFBUTTON2 is 0x100, which gives index 1, the second button. A number beyond the buttons
    // present leaves the choice to Qt.
    std::size_t defaultIndex = (flags >> 8) & 0xF;  // MB_DEFBUTTON1 to MB_DEFBUTTON4
    if (defaultIndex < choices.size()) box.setDefaultButton(choices[defaultIndex].button);
    for (const Choice& choice : choices) {
        if (choice.id == escape) box.setEscapeButton(choice.button);
    }
    box.exec();
    QAbstractButton* clicked = box.clickedButton();
    for (const Choice& choice : choices) {
        if (clicked == box.button(choice.button)) return choice.id;
    }
    // Reached if the box closed without one of its listed buttons: the escape answer if there is
    // one, otherwise the first button's.
    return escape ? escape : choices.front().id;
}

std::optional<FileDialogAnswer> QtPeer::openFileDialog(const FileDialogRequest& request) {
    QWidget* parent = tops_.contains(request.owner) ? tops_[request.owner].window.data() : nullptr;
    QFileDialog dialog(parent, request.title.empty() ? QStringLiteral("Open") : fromModel(request.title));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode((request.flags & OFN_FILEMUSTEXIST) ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    QStringList filters;
    for (const auto& [description, patterns] : request.filters) filters << nameFilter(description, patterns);
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        // The request counts filters from 1, so 2 picks filters[1]; 0 or a number past the end
        // picks the first.
        int index = request.filterIndex > 0 && request.filterIndex <= filters.size() ? request.filterIndex - 1 : 0;
        dialog.selectNameFilter(filters[index]);
    }
    if (!request.defaultExtension.empty()) dialog.setDefaultSuffix(fromModel(request.defaultExtension));
    // A path already in the file buffer decides the folder; otherwise the initial directory does.
    QString initialFile = QFile::decodeName(request.initialFile.c_str());
    QFileInfo initial(initialFile);
    // A bare file name would resolve against the current directory, which exists, and the initial
    // directory would then be passed over; hence the test for a slash.
    if (!initialFile.isEmpty() && initialFile.contains('/') && initial.absoluteDir().exists()) {
        dialog.setDirectory(initial.absolutePath());
        dialog.selectFile(initial.fileName());
    } else {
        if (!request.initialDir.empty()) dialog.setDirectory(QFile::decodeName(request.initialDir.c_str()));
        if (!initialFile.isEmpty()) dialog.selectFile(initialFile);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    QString chosen = dialog.selectedFiles().first();
    FileDialogAnswer answer;
    answer.path = QFile::encodeName(QDir::toNativeSeparators(chosen)).toStdString();
    // Counted from 1 again. If the selected filter is not in the list, indexOf() gives -1 and the
    // answer is 0.
    answer.filterIndex = static_cast<int>(filters.indexOf(dialog.selectedNameFilter())) + 1;
    // Windows leaves the current directory where the file was found, unless told not to.
    if (!(request.flags & OFN_NOCHANGEDIR)) {
        // The change holds for the whole process, so relative paths used later start from this
        // folder.
        QByteArray folder = QFile::encodeName(QFileInfo(chosen).absolutePath());
        if (chdir(folder.constData()) != 0) {
            // the folder went away meanwhile; the current directory stays as it was
        }
    }
    return answer;
}

std::string QtPeer::clipboardText() { return QGuiApplication::clipboard()->text().toLocal8Bit().toStdString(); }

void QtPeer::setClipboardText(const std::string& text) { QGuiApplication::clipboard()->setText(fromModel(text)); }

void QtPeer::beep() { QApplication::beep(); }

// ---- Input ----

bool QtPeer::blockedByModal(HWND handle) {
    // A modal box disables its owner's top-level window, so a control is blocked when the window
    // it sits in is. A handle without a top-level window is not blocked.
    Window* top = model_.topLevelOf(handle);
    return top && !top->enabledFlag();
}

// Turns a Qt key event into the Windows message for it. It returns true on every path, so the
// widget never sees the key: the model does the editing and the new text comes back through
// applyText(). The target serves the modal check only and is not put into the event.
bool QtPeer::keyEvent(HWND target, QKeyEvent* event, bool press) {
    if (blockedByModal(target)) return true;
    unsigned modifiers = 0;
    if (event->modifiers() & Qt::ShiftModifier) modifiers |= kShift;
    if (event->modifiers() & Qt::ControlModifier) modifiers |= kControl;
    if (event->modifiers() & Qt::AltModifier) modifiers |= kAlt;
    UINT key = virtualKeyOf(event);
    char character = 0;
    if (press) {
        // Ctrl with a letter types a control character, as on Windows: Ctrl+C is 'C' - 'A' + 1 =
        // 3. Otherwise only a character below 0x80 is passed on, and a release carries none.
        if ((modifiers & kControl) && key >= 'A' && key <= 'Z') character = static_cast<char>(key - 'A' + 1);
        else if (!event->text().isEmpty() && event->text()[0].unicode() < 0x80) character = static_cast<char>(event->text()[0].unicode());
    }
    if (key == 0) return true;  // Shift, Ctrl and the like on their own
    // Holding a key makes Qt report pairs of release and press, where Windows repeats the press
    // alone; the releases in between are dropped.
    if (!press && event->isAutoRepeat()) return true;
    // Alt turns a key into a system key, as does F10.
    bool system = ((modifiers & kAlt) && !(modifiers & kControl)) || key == VK_F10;
    InputEvent input;
    input.message = press ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
    input.wParam = key;
    // The layout Windows gives a key message: the repeat count, here 1, in the low word, bit 29
    // for Alt, bit 30 for a key that was already down and bit 31 for a release. Letting go of a
    // key with Alt held gives 0xE0000001.
    LPARAM lParam = 1;
    if (system && (modifiers & kAlt)) lParam |= 1 << 29;
    if (press && event->isAutoRepeat()) lParam |= 1 << 30;
    if (!press) lParam |= static_cast<LPARAM>(3u << 30);
    input.lParam = lParam;
    input.character = character;
    input.modifiers = modifiers;
    model_.postInput(input);
    return true;
}

// Returning true keeps an event from the widget. Objects not in handles_, such as Qt's menus,
// message boxes and file dialog, are let through untouched.
bool QtPeer::eventFilter(QObject* watched, QEvent* event) {
    auto found = handles_.constFind(watched);
    if (found == handles_.constEnd()) return false;
    HWND handle = *found;
    Window* w = model_.find(handle);
    if (!w) return false;
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        return keyEvent(handle, static_cast<QKeyEvent*>(event), event->type() == QEvent::KeyPress);
    case QEvent::ShortcutOverride: {
        // Keys go to the model, except Alt with a letter, which the menu bar's mnemonics want.
        auto* key = static_cast<QKeyEvent*>(event);
        if (!(key->modifiers() & Qt::AltModifier)) {
            // Accepting tells Qt not to try the key as a shortcut; it then arrives as an ordinary
            // KeyPress and takes the path above.
            event->accept();
            return true;
        }
        return false;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (blockedByModal(handle)) {
            // As on Windows, a click on the owner of a modal box brings the box forward.
            if (event->type() == QEvent::MouseButtonPress) {
                QApplication::beep();
                if (QWidget* active = widgets_.value(model_.activeWindow())) {
                    active->raise();
                    active->activateWindow();
                }
            }
            return true;
        }
        // The button does not see the click, so it neither sinks nor toggles by itself; the model
        // decides and answers with Change::Pushed and Change::Check. Group boxes are buttons to
        // Windows but take no clicks.
        if (w->kind == ControlKind::Button && w->buttonType() != BS_GROUPBOX && mouse->button() == Qt::LeftButton) {
            InputEvent click;
            click.message = event->type() == QEvent::MouseButtonRelease ? WM_LBUTTONUP
                            : event->type() == QEvent::MouseButtonDblClick ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN;
            click.target = handle;
            QPoint at = mouse->position().toPoint();
            // Measured from the button's own top-left corner, x in the low word and y in the high
            // one.
            click.lParam = MAKELPARAM(at.x(), at.y());
            model_.postInput(click);
            return true;
        }
        if (w->kind == ControlKind::Edit && mouse->button() == Qt::MiddleButton) return true;  // no selection paste
        // Other clicks go on to the widget: in an edit field Qt places the caret, and
        // reportSelection tells the model.
        return false;
    }
    case QEvent::ContextMenu: {
        // Linux window managers own the title bar: a right-click anywhere on the window opens its system menu.
        if (blockedByModal(handle)) return true;
        // A click on a control opens the menu of the dialog it belongs to.
        Window* top = model_.topLevelOf(handle);
        if (top) popUpSystemMenu(top->handle, static_cast<QContextMenuEvent*>(event)->globalPos());
        return true;
    }
    case QEvent::Drop:
    case QEvent::DragEnter:
    case QEvent::InputMethod:
        // For an edit field these are swallowed, so that no text gets in past the model.
        return w->kind == ControlKind::Edit;
    case QEvent::FocusIn:
        // Reported only when the user moved the focus: not while the view applies the model's own,
        // and not for the window or client, which stand for the dialog itself.
        if (!applying_ && !w->topLevel() && !blockedByModal(handle)) model_.userFocus(handle);
        return false;
    case QEvent::WindowActivate:
        // The client carries the same handle and can get this event too; the comparison lets the
        // window alone report it.
        if (w->topLevel() && watched == widgets_.value(handle)) model_.userActivated(handle);
        return false;
    case QEvent::WindowStateChange:
        if (w->topLevel() && watched == widgets_.value(handle)) {
            // The event also comes for other state changes, so the current state is passed on
            // rather than a fixed true.
            model_.userMinimized(handle, static_cast<QWidget*>(watched)->isMinimized());
        }
        return false;
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
        // The window manager may add its frame some time after the window is shown, so the margins
        // are read again at each of these events.
        if (w->topLevel() && watched == widgets_.value(handle)) rememberFrame(static_cast<QWidget*>(watched));
        return false;
    default:
        return false;
    }
}

}  // namespace zarvo::standin::qt
