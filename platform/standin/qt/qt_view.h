// The Qt 6 view of the stand-in's model: real windows that mirror the model's dialogs and controls, and feed
// the user's typing, clicks, keys and close button back into the model's queue.
#pragma once

#include <QFont>
#include <QHash>
#include <QIcon>
#include <QMargins>
#include <QObject>
#include <QPointer>

#include "model.h"

class QKeyEvent;
class QMenu;
class QMenuBar;
class QWidget;

namespace zarvo::standin::qt {

// The font a template's FONT statement stands for: the old Windows dialog faces become the desktop's sans.
QFont dialogFont(const std::string& face, int points);

// Win32 text to what a Qt widget shows: "\r\n" line ends, and "&x" mnemonics dropped ("&&" is one "&").
QString plainText(const std::string& text, bool mnemonics);

// An OPENFILENAMEA filter pair as a Qt name filter: "*.smc;*.sfc" becomes "(*.smc *.sfc)", and "*.*",
// which Windows matches against every file, becomes "*".
QString nameFilter(const std::string& description, const std::string& patterns);

class QtPeer : public QObject, public Peer {
    Q_OBJECT

public:
    QtPeer();
    ~QtPeer() override;

    QIcon programIcon() const { return icon_; }

    void changed(HWND window, Change what) override;
    bool waitForInput() override;
    BaseUnits dialogBaseUnits(const std::string& face, int points) override;
    FrameSize frameSize(DWORD style, DWORD exStyle, bool menuBar) override;
    std::optional<int> systemMetric(int index) override;
    RECT workArea() override;
    bool textFits(const Window& edit, const std::string& text) override;
    bool windowRect(HWND window, RECT& outer, POINT& clientOrigin) override;
    std::optional<int> messageBox(HWND owner, const std::string& text, const std::string& title, UINT flags) override;
    std::optional<FileDialogAnswer> openFileDialog(const FileDialogRequest& request) override;
    void showSystemMenu(HWND window) override;
    void startMove(HWND window) override;
    std::string clipboardText() override;
    void setClipboardText(const std::string& text) override;
    void beep() override;

    // Asks every main window to close, as its close button would (the process was told to end).
    void closeMainWindows();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct TopLevel {
        QPointer<QWidget> window;
        QPointer<QWidget> client;
        QPointer<QMenuBar> menuBar;
        bool shown = false;
    };

    void build(HWND window);
    QWidget* buildControl(const Window& control, QWidget* client);
    void destroy(HWND window);
    void update(HWND window, Change what);
    void applyText(const Window& w, QWidget* widget);
    void applyGeometry(const Window& w);
    void applyFocus(HWND top);
    void applySelection(const Window& w, QWidget* widget);
    void applyTopmost(const Window& w, QWidget* widget);
    void rebuildMenuBar(HWND window);
    void fillMenu(QMenu* into, HMENU menu, HWND window, UINT message);
    void popUpSystemMenu(HWND window, const QPoint& at);
    bool keyEvent(HWND target, QKeyEvent* event, bool press);
    bool blockedByModal(HWND handle);
    void rememberFrame(QWidget* window);
    int menuBarHeight();

    Model& model_;
    QHash<HWND, QPointer<QWidget>> widgets_;
    QHash<QObject*, HWND> handles_;
    QHash<HWND, TopLevel> tops_;
    QIcon icon_;
    QMargins frame_;  // the window manager's frame, as the last shown window had it
    int menuBarHeight_ = 0;
    int applying_ = 0;  // the view is setting widgets from the model: their signals are no user input
};

}  // namespace zarvo::standin::qt
