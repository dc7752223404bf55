// The Qt view's top-level windows: a widget for each dialog with its client area and menu bar, one shared by the
// main windows, mirrored from the model as it changes; what the desktop tells the model about screens, frames and
// fonts; and what assistive technology is told of a window.
#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QScreen>
#include <QMouseEvent>
#include <QStyle>
#include <QToolButton>
#include <QWindow>

#include <algorithm>
#include <functional>
#include <map>

#include "icon.h"
#include "peer.h"

namespace zarvo::standin::qt {

namespace {

// Where the window system places windows itself and tells no one where (Wayland), the model's own idea of the place
// is the one there is.
bool placesItself() { return QGuiApplication::platformName().startsWith(QLatin1String("wayland")); }

QRect rectOf(const RECT& r) { return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top); }

// Controls as they read, top to bottom and left to right: a control starting above the middle of the first one of
// a line is in that line.
void sortInReadingOrder(std::vector<const Window*>& controls) {
    std::stable_sort(controls.begin(), controls.end(), [](const Window* a, const Window* b) { return a->rect.top < b->rect.top; });
    std::map<const Window*, std::pair<int, LONG>> place;  // its line, and where it starts in the line
    int lines = 0, middle = 0;
    for (const Window* c : controls) {
        if (lines == 0 || c->rect.top >= middle) {
            middle = (c->rect.top + c->rect.bottom) / 2;
            ++lines;
        }
        place[c] = {lines, c->rect.left};
    }
    std::stable_sort(controls.begin(), controls.end(), [&place](const Window* a, const Window* b) { return place[a] < place[b]; });
}

}  // namespace

// Where the desktop leaves the title bar to the windows (Wayland), the window draws its own: the one Qt would draw
// there offers Maximize, which a window of one fixed size has no use for and which Qt's window cannot follow.
class TitleBar : public QWidget {
public:
    TitleBar(QWidget* window, bool minimize) : QWidget(window) {
        auto* title = new QLabel(this);
        if (window) connect(window, &QWidget::windowTitleChanged, title, &QLabel::setText);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(8, 2, 2, 2);
        row->addWidget(title, 1);
        auto addButton = [&](QStyle::StandardPixmap icon, const char* name, auto action) {
            auto* button = new QToolButton(this);
            button->setIcon(style()->standardIcon(icon));
            button->setAutoRaise(true);
            button->setFocusPolicy(Qt::NoFocus);
            button->setAccessibleName(QString::fromLatin1(name));
            if (window) connect(button, &QToolButton::clicked, window, action);
            row->addWidget(button);
        };
        if (minimize) addButton(QStyle::SP_TitleBarMinButton, "Minimize", [window] { window->showMinimized(); });
        addButton(QStyle::SP_TitleBarCloseButton, "Close", [window] { window->close(); });
        setAutoFillBackground(true);
        setBackgroundRole(QPalette::Button);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && window()->windowHandle()) window()->windowHandle()->startSystemMove();
    }
};

void DialogWindow::closeEvent(QCloseEvent* event) {
    event->ignore();
    if (handle) model().postInput(InputEvent{WM_SYSCOMMAND, handle, SC_CLOSE});
}

namespace {

// Beyond what Qt's own widgets tell assistive technology (AT-SPI on Linux desktops): that a dialog's window is a
// window (the main one) or a dialog (a box it opens), not a bare widget.
class WindowAccessible : public QAccessibleWidget {
public:
    explicit WindowAccessible(DialogWindow* window) : QAccessibleWidget(window, QAccessible::Window) {}

    QAccessible::Role role() const override {
        const Window* w = model().find(static_cast<DialogWindow*>(widget())->handle);
        return w && w->owner ? QAccessible::Dialog : QAccessible::Window;
    }
};

QAccessibleInterface* windowAccessible(const QString& className, QObject* object) {
    // Asked for each class of the object from its own up: answered for the first.
    auto* window = dynamic_cast<DialogWindow*>(object);
    return window && className == QString::fromLatin1(object->metaObject()->className()) ? new WindowAccessible(window) : nullptr;
}

}  // namespace

QFont dialogFont(int points) {
    // The system's dialog size, for which templates write 8 points: the desktop's.
    QFont font = QApplication::font();
    if (points > 0 && points != 8 && font.pointSizeF() > 0) font.setPointSizeF(font.pointSizeF() * points / 8.0);
    return font;
}

QtPeer::QtPeer() : model_(Model::get()) {
    // Every window of the application shows the program's icon.
    QIcon icon;
    for (const QImage& image : programIconImages()) icon.addPixmap(QPixmap::fromImage(image));
    QApplication::setWindowIcon(icon);
    qApp->installEventFilter(this);
    QAccessible::installFactory(windowAccessible);
}

QtPeer::~QtPeer() {
    QAccessible::removeFactory(windowAccessible);
    if (qApp) qApp->removeEventFilter(this);
}

QWidget* QtPeer::widgetOf(HWND window) const { return widgets_.value(window); }

const Window* QtPeer::windowOf(const QObject* widget) const {
    auto found = handles_.constFind(const_cast<QObject*>(widget));
    return found == handles_.constEnd() ? nullptr : model_.find(*found);
}

bool QtPeer::showsIn(HWND window) const {
    auto found = tops_.constFind(window);
    return found != tops_.constEnd() && found->window && found->window->handle == window;
}

int QtPeer::titleBarHeight() {
    if (titleBarHeight_ < 0) titleBarHeight_ = placesItself() ? TitleBar(nullptr, true).sizeHint().height() : 0;
    return titleBarHeight_;
}

int QtPeer::menuBarHeight() {
    if (menuBarHeight_ == 0) {
        QMenuBar probe;
        probe.setNativeMenuBar(false);
        probe.addMenu("&File");
        menuBarHeight_ = probe.sizeHint().height();
    }
    return menuBarHeight_;
}

void QtPeer::rememberFrame(QWidget* window) {
    QRect frame = window->frameGeometry(), inner = window->geometry();
    if (frame == inner || !window->isVisible()) return;
    frame_ = QMargins(inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(), frame.bottom() - inner.bottom());
}

bool QtPeer::waitForInput() {
    if (!QCoreApplication::instance()) return false;
    // Nothing here runs QApplication::exec(), so widgets given up with deleteLater() go now.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (model_.hasPendingMessages()) return true;
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    return true;
}

FrameSize QtPeer::frameSize(DWORD, bool menuBar) {
    return {frame_.left(), frame_.top() + titleBarHeight() + (menuBar ? menuBarHeight() : 0), frame_.right(), frame_.bottom()};
}

// The metrics the program asks for; the frame is the view's own (frameSize).
std::optional<int> QtPeer::systemMetric(int index) {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return std::nullopt;
    QRect work = screen->availableGeometry();
    switch (index) {
    // Windows counts a maximised window's sizing borders, which hang off the work area, 8 pixels a side.
    case SM_CXMAXIMIZED: return work.width() + 16;
    case SM_CYMAXIMIZED: return work.height() + 16;
    case SM_CXSMICON:
    case SM_CYSMICON: return QApplication::style()->pixelMetric(QStyle::PM_SmallIconSize);
    default: return std::nullopt;
    }
}

RECT QtPeer::workArea() {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return Peer::workArea();
    QRect work = screen->availableGeometry();
    return {work.left(), work.top(), work.left() + work.width(), work.top() + work.height()};
}

// A dialog that has been on screen is where its window is (also once hidden, as it goes), and a main window in the
// shared window where that is.
bool QtPeer::windowRect(HWND handle, RECT& outer, POINT& clientOrigin) {
    auto found = tops_.constFind(handle);
    const Window* w = model_.find(handle);
    if (placesItself() || !w || found == tops_.constEnd() || !found->window || !found->window->windowHandle()) return false;
    QRect frame = found->window->frameGeometry();
    if (!showsIn(handle)) frame.setSize(rectOf(w->rect).size());
    outer = {frame.left(), frame.top(), frame.left() + frame.width(), frame.top() + frame.height()};
    POINT offset = w->dialog().clientOffset;
    QPoint origin = showsIn(handle) ? found->client->mapToGlobal(QPoint(0, 0)) : frame.topLeft() + QPoint(offset.x, offset.y);
    clientOrigin = {origin.x(), origin.y()};
    return true;
}

void QtPeer::startMove(HWND window) {
    QWidget* widget = widgetOf(window);
    if (widget && widget->windowHandle()) widget->windowHandle()->startSystemMove();
}

void QtPeer::closeMainWindows() {
    for (auto it = tops_.constBegin(); it != tops_.constEnd(); ++it) {
        if (Window* w = model_.find(it.key()); w && !w->owner) post(WM_SYSCOMMAND, it.key(), SC_CLOSE);
    }
}

// ---- Building and mirroring ----

void QtPeer::changed(HWND window, Change what) {
    if (what == Change::Created) build(window);
    else if (what == Change::Destroyed) destroy(window);
    else update(window, what);
}

void QtPeer::build(HWND handle) {
    Window* w = model_.find(handle);
    if (!w || tops_.contains(handle)) return;
    DialogWindow* window = w->owner ? nullptr : mainWindow_.data();
    if (!window) {
        QWidget* owner = widgetOf(w->owner);
        Qt::WindowFlags flags = (owner ? Qt::Dialog : Qt::Window) | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint;
        if (w->style & WS_SYSMENU) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
        if (w->style & WS_MINIMIZEBOX) flags |= Qt::WindowMinimizeButtonHint;
        if (w->exStyle & WS_EX_TOPMOST) flags |= Qt::WindowStaysOnTopHint;
        // Qt takes the title bar's buttons as a wish for its own frame: a window that draws its own asks for none.
        if (titleBarHeight() > 0) flags = (flags & (Qt::WindowType_Mask | Qt::WindowStaysOnTopHint)) | Qt::FramelessWindowHint;
        window = new DialogWindow(owner, flags);
        if (titleBarHeight() > 0) window->titleBar = new TitleBar(window, (w->style & WS_MINIMIZEBOX) != 0);
        window->handle = handle;
        handles_.insert(window, handle);
        if (!w->owner) mainWindow_ = window;
    }
    TopLevel top{window, new QWidget(window), nullptr};
    top.client->setFont(dialogFont(w->dialog().fontPoints));
    if (w->dialog().menu) {
        // A menu bar sits above the client area, as on Windows, and draws in the desktop's menu font.
        top.menuBar = new QMenuBar(window);
        top.menuBar->setNativeMenuBar(false);
        top.menuBar->setFont(QApplication::font());
    }
    tops_.insert(handle, top);
    handles_.insert(top.client, handle);
    widgets_.insert(handle, window);
    // Until it is shown, the main window the shared window shows stays in it.
    top.client->setVisible(showsIn(handle));
    if (top.menuBar) top.menuBar->setVisible(showsIn(handle));
    applyGeometry(*w);
    buildControls(*w, top.client);
    if (top.menuBar) rebuildMenuBar(handle);
}

// The controls, each in the group box it stands in (as assistive technology tells it), and the controls of each
// parent in reading order, which is the order screen readers go by.
void QtPeer::buildControls(const Window& dialog, QWidget* client) {
    std::vector<const Window*> controls;
    for (HWND child : dialog.children) controls.push_back(model_.find(child));
    auto groupOf = [&](const Window* c) -> const Window* {
        const Window* group = nullptr;
        for (const Window* g : controls) {
            if (g != c && g->groupBox() && rectOf(g->rect).contains(rectOf(c->rect))) group = g;
        }
        return group;
    };
    std::function<void(const Window*, QWidget*)> buildIn = [&](const Window* group, QWidget* parent) {
        std::vector<const Window*> members;
        for (const Window* c : controls) {
            if (groupOf(c) == group) members.push_back(c);
        }
        sortInReadingOrder(members);
        for (const Window* c : members) {
            QWidget* widget = c->kind == ControlKind::Edit ? buildEdit(*c, parent) : c->kind == ControlKind::Button ? buildButton(*c, parent) : buildStatic(*c, parent);
            widgets_.insert(c->handle, widget);
            handles_.insert(widget, c->handle);
            widget->setGeometry(rectOf(c->rect).translated(group ? -rectOf(group->rect).topLeft() : QPoint()));
            widget->setVisible(c->visibleFlag());
            widget->setEnabled(c->enabledFlag());
            applyText(*c, widget);
            applyAccessible(*c, widget);
            if (c->groupBox()) buildIn(c, widget);
        }
    };
    buildIn(nullptr, client);
}

void QtPeer::destroy(HWND handle) {
    if (Window* w = model_.find(handle)) {
        for (HWND child : w->children) handles_.remove(widgets_.take(child).data());
    }
    widgets_.remove(handle);
    TopLevel top = tops_.take(handle);
    handles_.remove(top.client.data());
    for (QWidget* part : {top.client.data(), static_cast<QWidget*>(top.menuBar.data())}) {
        if (part) part->deleteLater();
    }
    if (!top.window || top.window->handle != handle) return;
    // Another main window still there takes over the shared window, the newest one that is shown first.
    top.window->handle = nullptr;
    HWND next = nullptr;
    for (auto it = tops_.begin(); it != tops_.end(); ++it) {
        if (it->window == top.window && model_.find(it.key())->visibleFlag() && it.key() > next) next = it.key();  // handles count up
    }
    if (next) return show(next);
    handles_.remove(top.window.data());
    top.window->hide();
    for (const TopLevel& other : tops_) {
        if (other.window == top.window) return;
    }
    top.window->deleteLater();
}

void QtPeer::show(HWND handle) {
    Window* w = model_.find(handle);
    TopLevel& top = tops_[handle];
    if (!w || !top.window) return;
    if (!showsIn(handle)) {
        // The main window shown last takes the place of the one before it in the same window, which stays.
        if (auto before = tops_.find(top.window->handle); before != tops_.end()) {
            before->client->hide();
            if (before->menuBar) before->menuBar->hide();
        }
        top.window->handle = handle;
        handles_.insert(top.window.data(), handle);
        top.client->show();
        if (top.menuBar) top.menuBar->show();
    }
    top.window->setWindowTitle(fromModel(w->text));
    applyGeometry(*w);
    applyTopmost(*w);
    if (w->minimized()) top.window->showMinimized();
    else top.window->show();
    top.window->raise();
    top.window->activateWindow();
    applyFocus(handle);
}

void QtPeer::applyText(const Window& w, QWidget* widget) {
    ++applying_;
    if (w.topLevel() && showsIn(w.handle)) widget->setWindowTitle(fromModel(w.text));
    else if (w.kind == ControlKind::Edit) applyEditText(w, widget);
    else if (w.kind == ControlKind::Button) applyButtonText(w, widget);
    else if (!w.topLevel()) applyStaticText(w, widget);
    --applying_;
}

// A dialog's size and place; its controls keep theirs from when they were built (buildControls).
void QtPeer::applyGeometry(const Window& w) {
    TopLevel& top = tops_[w.handle];
    SIZE client = w.dialog().client;
    int title = titleBarHeight(), menuHeight = top.menuBar ? menuBarHeight() : 0;
    if (top.menuBar) top.menuBar->setGeometry(0, title, client.cx, menuHeight);
    top.client->setGeometry(0, title + menuHeight, client.cx, client.cy);
    if (!showsIn(w.handle)) return;
    if (top.window->titleBar) top.window->titleBar->setGeometry(0, 0, client.cx, title);
    top.window->setFixedSize(client.cx, title + menuHeight + client.cy);
    top.window->move(w.rect.left, w.rect.top);
}

void QtPeer::applyFocus(HWND topHandle) {
    Window* top = model_.find(topHandle);
    auto found = tops_.find(topHandle);
    if (!top || found == tops_.end() || !found->client || !showsIn(topHandle)) return;
    QWidget* target = widgets_.value(top->dialog().focus);
    // The style marks the focused control only after the keyboard moved the focus, as the model says it has.
    bool shown = top->dialog().focusShown;
    bool changed = found->window->testAttribute(Qt::WA_KeyboardFocusChange) != shown;
    found->window->setAttribute(Qt::WA_KeyboardFocusChange, shown);
    ++applying_;
    // Not a Tab reason: a field selects its text when the model says so (Change::SelectAll).
    (target ? target : found->client.data())->setFocus(Qt::OtherFocusReason);
    --applying_;
    if (changed && target) target->update();
}

// A field's name, and its description from the control that describes it. The description of the field that has
// the focus is brought up to date when it takes the focus, so that a screen reader hears no change while the user
// types in it.
void QtPeer::applyAccessible(const Window& w, QWidget* widget, bool focusing) {
    if (w.accessibleName.empty() && !w.describedBy) return;
    if (QString name = fromModel(w.accessibleName); widget->accessibleName() != name) widget->setAccessibleName(name);
    const Window* description = model_.find(w.describedBy);
    QString text = description ? plainText(description->text, !(description->style & SS_NOPREFIX)) : QString();
    if (widget->accessibleDescription() != text && (focusing || !widget->hasFocus())) widget->setAccessibleDescription(text);
}

void QtPeer::applyTopmost(const Window& w) {
    QWidget* widget = widgetOf(w.handle);
    if (!widget || !showsIn(w.handle)) return;
    bool on = (w.exStyle & WS_EX_TOPMOST) != 0;
    if (widget->windowFlags().testFlag(Qt::WindowStaysOnTopHint) == on) return;
    // Once the native window exists, only its flag changes: the widget is not hidden and shown again.
    if (QWindow* native = widget->windowHandle()) native->setFlag(Qt::WindowStaysOnTopHint, on);
    else widget->setWindowFlag(Qt::WindowStaysOnTopHint, on);
}

void QtPeer::update(HWND handle, Change what) {
    Window* w = model_.find(handle);
    QWidget* widget = widgets_.value(handle);
    if (!w || !widget) return;
    bool top = w->topLevel(), shows = showsIn(handle);
    switch (what) {
    case Change::Text:
        applyText(*w, widget);
        // A control this one describes tells screen readers its new description.
        if (Window* dialog = model_.find(w->parent)) {
            for (HWND sibling : dialog->children) {
                Window* s = model_.find(sibling);
                if (s && s->describedBy == handle && widgets_.value(sibling)) applyAccessible(*s, widgets_.value(sibling));
            }
        }
        break;
    case Change::Accessible: applyAccessible(*w, widget); break;
    case Change::Check: applyCheck(*w, widget); break;
    case Change::Pushed: static_cast<QAbstractButton*>(widget)->setDown(w->button().pushed); break;
    case Change::Visible:
        if (w->visibleFlag()) show(handle);
        else if (shows) widget->hide();
        break;
    case Change::Geometry: applyGeometry(*w); break;
    case Change::Focus:
        if (top) applyFocus(handle);
        break;
    case Change::SelectAll: static_cast<QLineEdit*>(widget)->selectAll(); break;
    case Change::Topmost: applyTopmost(*w); break;
    case Change::MenuBar: rebuildMenuBar(handle); break;
    case Change::Minimized:
        if (shows && w->visibleFlag() && w->minimized()) widget->showMinimized();
        else if (shows && w->visibleFlag() && widget->isMinimized()) widget->showNormal();
        break;
    case Change::Activated:
        if (!shows) break;
        widget->raise();
        widget->activateWindow();
        applyFocus(handle);
        break;
    // A disabled window (the owner of a modal box) keeps its look; its input is held back (input.cpp).
    case Change::Enabled:
    case Change::Created:
    case Change::Destroyed: break;
    }
}

}  // namespace zarvo::standin::qt
