// The Qt 6 view of the stand-in's model: real windows that show the model's dialogs and controls. The widgets do what
// a toolkit does (editing inside a field, the clipboard, undo, focus cues, accessibility) and hand the model one call
// per user action; the keys the dialog manager owns (Tab, the arrows, Enter, Esc, F1-F4, Alt+F4, Space on a button)
// go to the model's queue. Its rooms match the model's: windows.cpp, edit.cpp, button.cpp, static.cpp (one file per
// kind of control), menu.cpp, modal.cpp, and input.cpp for what feeds the queue.
#pragma once

#include <QHash>
#include <QMargins>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "model.h"

class QKeyEvent;
class QMenu;
class QMenuBar;
class QStyle;

namespace zarvo::standin::qt {

// The model's texts are in the code page of the A calls (codepage.h), the widgets' in Unicode; a character the code
// page lacks becomes '?' on the way in (text.cpp).
QString fromModel(const std::string& text);
std::string toModel(const QString& text);

// Win32 text to what a Qt widget shows: "\r\n" line ends, and "&x" mnemonics dropped ("&&" is one "&").
QString plainText(const std::string& text, bool mnemonics);

// The font a template's FONT statement stands for: the old Windows dialog face it names (every template here names
// one) is the desktop's UI font, and its 8 points the desktop's size.
QFont dialogFont(int points);

// Where the style draws a button's text in a button of that size (BS_AUTOCHECKBOX, BS_AUTORADIOBUTTON or a push
// button), and the lines of its text as the view shows them there: its own line breaks, and with BS_MULTILINE
// wrapped at spaces to the width. Mnemonics are gone from the lines.
QRect buttonTextRect(UINT buttonType, QSize size, QStyle* style);
QStringList buttonLines(const std::string& text, DWORD style, const QFontMetrics& metrics, int width);

// The top-level widget of a dialog. Its close button is the user's request, which goes to the model; the window
// goes when the model destroys it.
class DialogWindow : public QWidget {
public:
    using QWidget::QWidget;
    HWND handle = nullptr;  // the dialog it shows
    QWidget* titleBar = nullptr;  // its own, where the desktop leaves the title bar to the window (windows.cpp)

protected:
    void closeEvent(QCloseEvent* event) override;
};

class QtPeer : public QObject, public Peer {
    Q_OBJECT

public:
    QtPeer();
    ~QtPeer() override;

    // The widget that shows a model's window, and the model's window a widget of this view shows (null for others).
    QWidget* widgetOf(HWND window) const;
    const Window* windowOf(const QObject* widget) const;
    // Asks every main window to close, as its close button would (the process was told to end).
    void closeMainWindows();

    void changed(HWND window, Change what) override;
    bool waitForInput() override;
    BaseUnits dialogBaseUnits(int points) override;
    FrameSize frameSize(DWORD style, bool menuBar) override;
    std::optional<int> systemMetric(int index) override;
    RECT workArea() override;
    bool textFits(const Window& edit, const std::string& text) override;
    bool windowRect(HWND window, RECT& outer, POINT& clientOrigin) override;
    std::optional<std::string> openFileDialog(const FileDialogRequest& request) override;
    void showSystemMenu(HWND window, POINT at) override;
    void startMove(HWND window) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // A dialog's widgets: the top-level window it shows in, its client area and menu bar. The main windows (those
    // without an owner) share one top-level window, which shows the one shown last: a layout switch refills it in
    // place rather than opening a new one somewhere else.
    struct TopLevel {
        QPointer<DialogWindow> window;
        QPointer<QWidget> client;
        QPointer<QMenuBar> menuBar;
    };

    // windows.cpp
    void build(HWND window);
    void buildControls(const Window& dialog, QWidget* client);
    void destroy(HWND window);
    void update(HWND window, Change what);
    void show(HWND window);
    void applyText(const Window& w, QWidget* widget);
    void applyGeometry(const Window& w);
    void applyFocus(HWND top);
    void applyTopmost(const Window& w);
    void applyAccessible(const Window& w, QWidget* widget, bool focusing = false);
    void rememberFrame(QWidget* window);
    int menuBarHeight();
    int titleBarHeight();
    bool showsIn(HWND window) const;  // whether the dialog is the one its top-level window shows
    // edit.cpp, button.cpp, static.cpp
    QWidget* buildEdit(const Window& edit, QWidget* parent);
    void applyEditText(const Window& edit, QWidget* widget);
    QWidget* buildButton(const Window& button, QWidget* parent);
    void applyButtonText(const Window& button, QWidget* widget);
    void applyCheck(const Window& button, QWidget* widget);
    QWidget* buildStatic(const Window& control, QWidget* parent);
    void applyStaticText(const Window& control, QWidget* widget);
    // menu.cpp
    void rebuildMenuBar(HWND window);
    void fillMenu(QMenu* into, HMENU menu, HWND window, UINT message);
    // input.cpp
    void post(UINT message, HWND target, WPARAM wParam = 0, LPARAM lParam = 0);
    bool keyEvent(QObject* watched, QKeyEvent* event, bool press);
    bool blockedByModal(HWND handle);

    Model& model_;
    QHash<HWND, QPointer<QWidget>> widgets_;
    QHash<QObject*, HWND> handles_;
    QHash<HWND, TopLevel> tops_;
    QPointer<DialogWindow> mainWindow_;  // the one top-level window of the main windows
    QMargins frame_;  // the window manager's frame, as the last shown window had it
    int menuBarHeight_ = 0, titleBarHeight_ = -1;
    int applying_ = 0;  // the view is setting widgets from the model: their signals are no user input
    QObject* pressing_ = nullptr;  // the button the mouse holds down
    QHash<QString, BaseUnits> baseUnits_;  // by the font's key (fit.cpp)
};

}  // namespace zarvo::standin::qt
