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
#include <QStringList>

#include "model.h"

class QFont;
class QFontMetrics;
class QKeyEvent;
class QMenu;
class QMenuBar;
class QMouseEvent;
class QPoint;
class QRect;
class QSize;
class QStyle;
class QWidget;

namespace zarvo::standin::qt {

// The model's texts are in the code page of the A calls (codepage.h), the widgets' in Unicode; a character the code
// page lacks becomes '?' on the way in (text.cpp).
QString fromModel(const std::string& text);
std::string toModel(const QString& text);

// Win32 text to what a Qt widget shows: "\r\n" line ends, and "&x" mnemonics dropped ("&&" is one "&").
QString plainText(const std::string& text, bool mnemonics);

// The font a template's FONT statement stands for: the old Windows dialog faces become the desktop's UI font.
QFont dialogFont(const std::string& face, int points);

// Where the style draws a button's text in a button of that size (BS_AUTOCHECKBOX, BS_AUTORADIOBUTTON or a push
// button), and the lines of its text as the view shows them there: its own line breaks, and with BS_MULTILINE
// wrapped at spaces to the width. Mnemonics are gone from the lines.
QRect buttonTextRect(UINT buttonType, QSize size, QStyle* style);
QStringList buttonLines(const std::string& text, DWORD style, const QFontMetrics& metrics, int width);

class QtPeer : public QObject, public Peer {
    Q_OBJECT

public:
    QtPeer();
    ~QtPeer() override;

    QIcon programIcon() const { return icon_; }
    // The widget that shows a model's window, and the model's window a widget of this view shows (null for others).
    QWidget* widgetOf(HWND window) const;
    const Window* windowOf(const QObject* widget) const;
    bool ownsWidget(const QWidget* widget) const;
    // A click on a button, as the mouse would give it, through the model's queue.
    void postClick(HWND button);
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
    void showSystemMenu(HWND window, POINT at) override;
    UINT trackPopupMenu(HMENU menu, HWND owner, POINT at) override;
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
    void applyAccessible(const Window& w, QWidget* widget);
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
    // message 0: the items post nothing; each holds its id as its data.
    void fillMenu(QMenu* into, HMENU menu, HWND window, UINT message);
    // accessible.cpp
    void installAccessibility();
    void removeAccessibility();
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
    int applying_ = 0;
    QHash<QString, BaseUnits> baseUnits_;  // by the font's key (fit.cpp)  // the view is setting widgets from the model: their signals are no user input
};

}  // namespace zarvo::standin::qt
