// The Qt view's top-level windows: a widget for each dialog with its client area and menu bar, mirrored from the model
// as it changes, and what the desktop tells the model about screens, frames and fonts.
#include <QApplication>
#include <QCloseEvent>
#include <QMenuBar>
#include <QScreen>
#include <QStyle>
#include <QWidget>
#include <QWindow>

#include "icon.h"
#include "peer.h"

namespace zarvo::standin::qt {

namespace {

// The top-level widget of a dialog. Its close button is the user's request, which goes to the model;
// the window goes when the model destroys it.
class DialogWindow : public QWidget {
public:
    DialogWindow(HWND handle, QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags), handle_(handle) {}

protected:
    void closeEvent(QCloseEvent* event) override {
        event->ignore();
        model().postInput(InputEvent{WM_SYSCOMMAND, handle_, SC_CLOSE});
    }

private:
    HWND handle_;
};

}  // namespace

// The font a template's FONT statement stands for: the old Windows dialog faces become the desktop's UI font.
QFont dialogFont(const std::string& face, int points) {
    static const char* const kWindowsFaces[] = {"MS Sans Serif", "MS Shell Dlg", "MS Shell Dlg 2", "Microsoft Sans Serif", "Tahoma", "Segoe UI"};
    bool windowsFace = face.empty();
    for (const char* known : kWindowsFaces) windowsFace = windowsFace || fromModel(face).compare(known, Qt::CaseInsensitive) == 0;
    QFont font = windowsFace ? QApplication::font() : QFont(fromModel(face));
    if (points > 0) font.setPointSize(points);
    return font;
}

QtPeer::QtPeer() : model_(Model::get()) {
    for (const QImage& image : programIconImages()) icon_.addPixmap(QPixmap::fromImage(image));
    qApp->installEventFilter(this);
    installAccessibility();
}

QtPeer::~QtPeer() {
    removeAccessibility();
    if (qApp) qApp->removeEventFilter(this);
}

QWidget* QtPeer::widgetOf(HWND window) const { return widgets_.value(window); }

const Window* QtPeer::windowOf(const QObject* widget) const {
    auto found = handles_.constFind(const_cast<QObject*>(widget));
    return found == handles_.constEnd() ? nullptr : model_.find(*found);
}

bool QtPeer::ownsWidget(const QWidget* widget) const {
    for (const TopLevel& top : tops_) {
        if (top.window && widget->window() == top.window) return true;
    }
    return false;
}

void QtPeer::postClick(HWND button) { model_.postInput(InputEvent{BM_CLICK, button}); }

QWidget* QtPeer::topWidget(HWND window) const {
    auto found = tops_.constFind(window);
    return found == tops_.constEnd() ? nullptr : found->window.data();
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
    return {frame_.left(), frame_.top() + (menuBar ? menuBarHeight() : 0), frame_.right(), frame_.bottom()};
}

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
    case SM_CXSMICON:
    case SM_CYSMICON: return QApplication::style()->pixelMetric(QStyle::PM_SmallIconSize);
    case SM_CXICON:
    case SM_CYICON: return QApplication::style()->pixelMetric(QStyle::PM_LargeIconSize);
    case SM_CYMENU: return menuBarHeight();
    case SM_CYCAPTION: return frame_.top() > frame_.left() ? std::optional<int>(frame_.top() - frame_.left()) : std::nullopt;
    case SM_CXFIXEDFRAME: return frame_.left() > 0 ? std::optional<int>(frame_.left()) : std::nullopt;
    default: return std::nullopt;
    }
}

RECT QtPeer::workArea() {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return Peer::workArea();
    QRect work = screen->availableGeometry();
    return {work.left(), work.top(), work.left() + work.width(), work.top() + work.height()};
}

bool QtPeer::windowRect(HWND window, RECT& outer, POINT& clientOrigin) {
    auto found = tops_.constFind(window);
    if (found == tops_.constEnd() || !found->window || !found->client || !found->shown) return false;
    QRect frame = found->window->frameGeometry();
    outer = {frame.left(), frame.top(), frame.left() + frame.width(), frame.top() + frame.height()};
    QPoint origin = found->client->mapToGlobal(QPoint(0, 0));
    clientOrigin = {origin.x(), origin.y()};
    return true;
}

void QtPeer::startMove(HWND window) {
    QWidget* widget = widgets_.value(window);
    if (widget && widget->windowHandle()) widget->windowHandle()->startSystemMove();
}

void QtPeer::beep() { QApplication::beep(); }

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
    const DialogState& d = w->dialog();
    QWidget* owner = topWidget(w->owner);
    Qt::WindowFlags flags = (owner ? Qt::Dialog : Qt::Window) | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint;
    if (w->style & WS_SYSMENU) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (w->style & WS_MINIMIZEBOX) flags |= Qt::WindowMinimizeButtonHint;
    if (w->exStyle & WS_EX_TOPMOST) flags |= Qt::WindowStaysOnTopHint;
    auto* window = new DialogWindow(handle, owner, flags);
    window->setWindowTitle(fromModel(w->text));
    window->setFont(dialogFont(d.fontFace, d.fontPoints));
    window->setWindowIcon(icon_);
    TopLevel top{window, new QWidget(window), nullptr};
    if (d.menu) {
        // A menu bar sits above the client area, as on Windows, and draws in the desktop's menu font.
        top.menuBar = new QMenuBar(window);
        top.menuBar->setNativeMenuBar(false);
        top.menuBar->setFont(QApplication::font());
    }
    tops_.insert(handle, top);
    for (QObject* part : {static_cast<QObject*>(window), static_cast<QObject*>(top.client.data())}) handles_.insert(part, handle);
    widgets_.insert(handle, window);
    applyGeometry(*w);
    for (HWND child : w->children) {
        const Window& c = *model_.find(child);
        QWidget* widget = c.kind == ControlKind::Edit ? buildEdit(c, top.client) : c.kind == ControlKind::Button ? buildButton(c, top.client) : buildStatic(c, top.client);
        widget->setGeometry(c.rect.left, c.rect.top, c.rect.right - c.rect.left, c.rect.bottom - c.rect.top);
        widget->setVisible(c.visibleFlag());
        widget->setEnabled(c.enabledFlag());
        widgets_.insert(child, widget);
        handles_.insert(widget, child);
        applyText(c, widget);
        applyAccessible(c, widget);
    }
    if (top.menuBar) rebuildMenuBar(handle);
}

void QtPeer::destroy(HWND handle) {
    if (Window* w = model_.find(handle)) {
        for (HWND child : w->children) handles_.remove(widgets_.take(child).data());
    }
    TopLevel top = tops_.take(handle);
    handles_.remove(top.window.data());
    handles_.remove(top.client.data());
    if (QPointer<QWidget> widget = widgets_.take(handle)) {
        widget->hide();
        widget->deleteLater();
    }
}

void QtPeer::applyText(const Window& w, QWidget* widget) {
    ++applying_;
    if (w.topLevel()) widget->setWindowTitle(fromModel(w.text));
    else if (w.kind == ControlKind::Edit) applyEditText(w, widget);
    else if (w.kind == ControlKind::Button) applyButtonText(w, widget);
    else applyStaticText(w, widget);
    --applying_;
}

void QtPeer::applyVisible(const Window& w, QWidget* widget) {
    if (!w.topLevel() || !w.visibleFlag()) {
        widget->setVisible(w.visibleFlag());
        return;
    }
    widget->move(w.rect.left, w.rect.top);
    if (w.minimized()) widget->showMinimized();
    else widget->show();
    tops_[w.handle].shown = true;
    widget->raise();
    widget->activateWindow();
    applyFocus(w.handle);
}

void QtPeer::applyGeometry(const Window& w) {
    QWidget* widget = widgets_.value(w.handle);
    if (!widget) return;
    if (!w.topLevel()) {
        widget->setGeometry(w.rect.left, w.rect.top, w.rect.right - w.rect.left, w.rect.bottom - w.rect.top);
        applyText(w, widget);  // multi-line texts wrap anew
        return;
    }
    TopLevel& top = tops_[w.handle];
    SIZE client = w.dialog().client;
    int menuHeight = top.menuBar ? menuBarHeight() : 0;
    if (top.menuBar) top.menuBar->setGeometry(0, 0, client.cx, menuHeight);
    widget->setFixedSize(client.cx, client.cy + menuHeight);
    top.client->setGeometry(0, menuHeight, client.cx, client.cy);
    widget->move(w.rect.left, w.rect.top);
}

void QtPeer::applyFocus(HWND topHandle) {
    Window* top = model_.find(topHandle);
    auto found = tops_.find(topHandle);
    if (!top || found == tops_.end() || !found->client || !found->window) return;
    QWidget* target = widgets_.value(top->dialog().focus);
    // The style marks the focused control only after the keyboard moved the focus, as the model says it has.
    bool shown = top->dialog().focusShown;
    bool changed = found->window->testAttribute(Qt::WA_KeyboardFocusChange) != shown;
    found->window->setAttribute(Qt::WA_KeyboardFocusChange, shown);
    ++applying_;
    // Not a Tab reason: a line edit would select its text by itself, and the selection is the model's.
    (target ? target : found->client.data())->setFocus(Qt::OtherFocusReason);
    --applying_;
    if (changed && target) target->update();
}

void QtPeer::applyAccessible(const Window& w, QWidget* widget) {
    if (w.accessibleName.empty() && !w.describedBy) return;
    widget->setAccessibleName(fromModel(w.accessibleName));
    const Window* description = model_.find(w.describedBy);
    widget->setAccessibleDescription(description ? plainText(description->text, !(description->style & SS_NOPREFIX)) : QString());
}

void QtPeer::applyTopmost(const Window& w, QWidget* widget) {
    bool on = (w.exStyle & WS_EX_TOPMOST) != 0;
    // Once the native window exists, only its flag changes: the widget is not hidden and shown again.
    if (QWindow* native = widget->windowHandle()) native->setFlag(Qt::WindowStaysOnTopHint, on);
    else widget->setWindowFlag(Qt::WindowStaysOnTopHint, on);
}

void QtPeer::update(HWND handle, Change what) {
    Window* w = model_.find(handle);
    QWidget* widget = widgets_.value(handle);
    if (!w || !widget) return;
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
    case Change::Pushed: widget->setProperty("down", w->button().pushed); break;
    // A disabled top-level window (the owner of a modal box) keeps its look; its input is held back.
    case Change::Enabled: widget->setEnabled(w->topLevel() || w->enabledFlag()); break;
    case Change::Visible: applyVisible(*w, widget); break;
    case Change::Geometry: applyGeometry(*w); break;
    case Change::Focus:
        if (w->topLevel()) applyFocus(handle);
        break;
    case Change::Selection: applySelection(*w, widget); break;
    case Change::Topmost: applyTopmost(*w, widget); break;
    case Change::MenuBar: rebuildMenuBar(handle); break;
    case Change::Minimized:
        if (w->visibleFlag() && w->minimized()) widget->showMinimized();
        else if (w->visibleFlag() && widget->isMinimized()) widget->showNormal();
        break;
    case Change::Activated:
        widget->raise();
        widget->activateWindow();
        applyFocus(handle);
        break;
    case Change::Created:
    case Change::Destroyed: break;
    }
}

}  // namespace zarvo::standin::qt
