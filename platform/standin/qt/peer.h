// The Qt 6 view of the stand-in's model: real windows that mirror the model's dialogs and controls, and feed the user's
// typing, clicks, keys and close button back into the model's queue. Its rooms match the model's: windows.cpp,
// edit.cpp, button.cpp, static.cpp (one file per kind of control), menu.cpp, modal.cpp, and input.cpp for the queue.
#pragma once

#include <QHash>
#include <QIcon>
#include <QMargins>
#include <QObject>
#include <QPointer>
#include <QString>

#include "model.h"

class QKeyEvent;
class QMenu;
class QMenuBar;
class QMouseEvent;
class QPoint;
class QWidget;

namespace zarvo::standin::qt {

inline QString fromModel(const std::string& text) { return QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size())); }

// Win32 text to what a Qt widget shows: "\r\n" line ends, and "&x" mnemonics dropped ("&&" is one "&").
QString plainText(const std::string& text, bool mnemonics);

class QtPeer : public QObject, public Peer {
    Q_OBJECT

public:
    QtPeer();
    ~QtPeer() override;

    QIcon programIcon() const { return icon_; }
    // Asks every main window to close, as its close button would (the process was told to end).
    void closeMainWindows();

    void changed(HWND window, Change what) override;
    bool waitForInput() override;
    BaseUnits dialogBaseUnits(const std::string& face, int points) override;
    FrameSize frameSize(DWORD style, bool menuBar) override;
    std::optional<int> systemMetric(int index) override;
    RECT workArea() override;
    bool textFits(const Window& edit, const std::string& text) override;
    bool windowRect(HWND window, RECT& outer, POINT& clientOrigin) override;
    bool messageBox(HWND owner, const std::string& text, const std::string& title, UINT flags) override;
    std::optional<std::string> openFileDialog(const FileDialogRequest& request) override;
    void showSystemMenu(HWND window) override;
    void startMove(HWND window) override;
    std::string clipboardText() override;
    void setClipboardText(const std::string& text) override;
    void beep() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct TopLevel {
        QPointer<QWidget> window;
        QPointer<QWidget> client;
        QPointer<QMenuBar> menuBar;
        bool shown = false;
    };

    // windows.cpp
    void build(HWND window);
    void destroy(HWND window);
    void update(HWND window, Change what);
    void applyText(const Window& w, QWidget* widget);
    void applyVisible(const Window& w, QWidget* widget);
    void applyGeometry(const Window& w);
    void applyFocus(HWND top);
    void applyTopmost(const Window& w, QWidget* widget);
    void rememberFrame(QWidget* window);
    int menuBarHeight();
    QWidget* topWidget(HWND window) const;
    // edit.cpp, button.cpp, static.cpp
    QWidget* buildEdit(const Window& edit, QWidget* client);
    void applyEditText(const Window& edit, QWidget* widget);
    void applySelection(const Window& edit, QWidget* widget);
    QWidget* buildButton(const Window& button, QWidget* client);
    void applyButtonText(const Window& button, QWidget* widget);
    void applyCheck(const Window& button, QWidget* widget);
    QWidget* buildStatic(const Window& control, QWidget* client);
    void applyStaticText(const Window& control, QWidget* widget);
    // menu.cpp
    void rebuildMenuBar(HWND window);
    void fillMenu(QMenu* into, HMENU menu, HWND window, UINT message);
    void popUpSystemMenu(HWND window, const QPoint& at);
    // input.cpp
    void post(UINT message, HWND target, WPARAM wParam, LPARAM lParam = 0);
    bool keyEvent(QKeyEvent* event, bool press);
    bool mouseEvent(HWND handle, const Window& w, QEvent* event);
    bool blockedByModal(HWND handle);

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
