// The Qt view of the stand-in around the program's own dialog code, on Qt's offscreen platform: what the user sees
// of the focus, the fields' edit menu and texts beyond ASCII, what assistive technology is told and what it may do,
// texts that fit their controls whatever the UI font, and Qt's command-line options, which the program refuses.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionFrame>
#include <QThread>
#include <QTimer>
#include <QWindow>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "application.h"
#include "peer.h"
#include "settings/options.h"
#include "standin_test.h"
#include "ui/app.h"
#include "ui/resource.h"

namespace zarvo {
namespace {

namespace test = standin::test;
using standin::kControl;
using standin::kShift;
using standin::model;

standin::qt::QtPeer* g_peer = nullptr;

// Qt's warnings while a case runs: none may come.
std::vector<std::string> g_qtWarnings;
void recordQtMessage(QtMsgType type, const QMessageLogContext&, const QString& message) {
    // The offscreen platform cannot raise a window or grab the keyboard, and says so every time.
    if (type != QtDebugMsg && type != QtInfoMsg && !message.startsWith("This plugin does not support")) g_qtWarnings.push_back(message.toStdString());
}

class ViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::reset();
        model().setPeer(g_peer);
        g_qtWarnings.clear();
        qInstallMessageHandler(recordQtMessage);
    }
    void TearDown() override {
        for (HWND window : test::topLevelWindows()) DestroyWindow(window);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        test::reset();
        model().setPeer(g_peer);
        qInstallMessageHandler(nullptr);
        EXPECT_EQ(g_qtWarnings, std::vector<std::string>{});
    }

    // The main window of a layout as start-up makes it, every option off, the PC field given "0".
    HWND open(LayoutMode layout) {
        resetProgramState();
        g_state = startupState();
        g_state.copierHeader = false;
        g_state.formatResults = false;
        g_state.topMost = false;
        g_state.layoutMode = layout;
        assignSideControls();
        g_instance = GetModuleHandleA(nullptr);
        EXPECT_TRUE(createMainWindow());
        settle();
        return g_mainWindow;
    }

    // Lets Qt deliver what is pending and the program's loop take what the view posted, until both are idle.
    static void settle() {
        for (int round = 0; round < 100; ++round) {
            QCoreApplication::processEvents();
            MSG message;
            bool any = false;
            while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
                any = true;
                if (message.message != WM_QUIT) processMessage(message);
            }
            if (!any && !model().hasPendingMessages()) return;
        }
        ADD_FAILURE() << "the view and the program did not settle";
    }

    static HWND item(int id) { return GetDlgItem(g_mainWindow, id); }
    static QWidget* widget(int id) { return g_peer->widgetOf(item(id)); }
    static QLineEdit* field(int id) { return qobject_cast<QLineEdit*>(widget(id)); }
    static std::string modelText(int id) {
        char text[64] = "";
        GetDlgItemTextA(g_mainWindow, id, text, sizeof text);
        return text;
    }
    static QAccessibleInterface* accessible(int id) { return QAccessible::queryAccessibleInterface(widget(id)); }

    // A key the dialog manager takes, through the model's queue.
    static void press(UINT key, unsigned modifiers = 0) {
        test::pressKey(key, modifiers);
        settle();
    }
    // A key as the desktop gives it to the widget with the focus (or to a field where a closing menu leaves it
    // without), and text typed as keys.
    static void key(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {}, QWidget* to = nullptr) {
        QWidget* target = to ? to : QApplication::focusWidget();
        ASSERT_NE(target, nullptr);
        QKeyEvent down(QEvent::KeyPress, k, modifiers, text), up(QEvent::KeyRelease, k, modifiers, text);
        QApplication::sendEvent(target, &down);
        QApplication::sendEvent(target, &up);
        settle();
    }
    static void typeKeys(const QString& text) {
        for (QChar c : text) key(static_cast<Qt::Key>(c.toUpper().unicode()), Qt::NoModifier, QString(c));
    }
    // How many of a character fit a field.
    static std::size_t fitting(int id, char c) {
        const standin::Window* w = model().find(item(id));
        std::size_t n = 0;
        while (g_peer->textFits(*w, std::string(n + 1, c))) ++n;
        return n;
    }
};

// ---- Keyboard focus ----

TEST_F(ViewTest, theFocusedControlIsMarkedOnceTheKeyboardMovesTheFocus) {
    open(ExpandedMode);
    // The first tab stop has the focus, unmarked while no key has moved it; so are the others.
    ASSERT_EQ(QApplication::focusWidget(), widget(IDR_LOROM00));
    struct Case {
        int id;
        int tabs;  // from the first tab stop
    };
    const Case cases[] = {{IDB_AUTODETECT, 1}, {IDX_HEADER, 3}, {IDR_LOROM00, 9}};  // a push button, a check box, a radio button
    std::vector<QImage> unmarked;
    for (const Case& c : cases) unmarked.push_back(widget(c.id)->grab().toImage());
    int at = 0;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].id);
        for (; at < cases[i].tabs; ++at) press(VK_TAB);
        QWidget* focused = widget(cases[i].id);
        ASSERT_EQ(QApplication::focusWidget(), focused);
        EXPECT_NE(focused->grab().toImage(), unmarked[i]) << "the focus is not marked";
        press(VK_TAB);
        press(VK_TAB, kShift);
        EXPECT_NE(focused->grab().toImage(), unmarked[i]) << "the mark went when the focus came back";
    }
    // The mark goes with the focus: the push button, no longer focused, looks as it did.
    EXPECT_EQ(widget(IDB_AUTODETECT)->grab().toImage(), unmarked[0]);
}

// ---- Assistive technology ----

std::vector<std::string> childNames(QAccessibleInterface* parent) {
    std::vector<std::string> names;
    for (int i = 0; i < parent->childCount(); ++i) names.push_back(parent->child(i)->text(QAccessible::Name).toStdString());
    return names;
}

TEST_F(ViewTest, screenReadersFindEachControlsRoleAndNameInItsGroupInReadingOrder) {
    open(ExpandedMode);
    struct Case {
        int id;
        QAccessible::Role role;
        const char* name;
    };
    const Case cases[] = {
        {IDR_LOROM00, QAccessible::RadioButton, "LoROM - PC 00:8000 - 6F:FFFF"},
        {IDR_EXHIROM, QAccessible::RadioButton, "ExHiROM - PC C0:0000 - FF:FFFF 40:0000 - 7D:FFFF"},
        {IDX_HEADER, QAccessible::CheckBox, "Include $200 Copier Header"},
        {IDX_PCLEFT, QAccessible::CheckBox, "PC on Left Side"},
        {IDB_AUTODETECT, QAccessible::Button, "Auto-Detect Type..."},
        {IDB_ABOUT, QAccessible::Button, "About"},
        {IDE_LEFT, QAccessible::EditableText, "SNES address"},
        {IDE_RIGHT, QAccessible::EditableText, "PC file offset"},
        {IDT_ARROW, QAccessible::StaticText, "converts to the SNES address"},  // the first window converts from the PC side
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QAccessibleInterface* control = accessible(c.id);
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->role(), c.role);
        EXPECT_EQ(control->text(QAccessible::Name).toStdString(), c.name);
    }
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(g_peer->widgetOf(g_mainWindow));
    EXPECT_EQ(window->role(), QAccessible::Window);
    EXPECT_EQ(window->text(QAccessible::Name).toStdString(), "Zarvo Address");
    // The modes are the group's, which labels them; the window reads top to bottom, left to right.
    QAccessibleInterface* modes = accessible(IDR_HIROM)->parent();
    EXPECT_EQ(modes->role(), QAccessible::Grouping);
    EXPECT_EQ(modes->text(QAccessible::Name).toStdString(), "SNES ROM Type");
    EXPECT_EQ(modes->childCount(), 7);
    auto labels = accessible(IDR_HIROM)->relations(QAccessible::Label);
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(labels[0].first->text(QAccessible::Name).toStdString(), "SNES ROM Type");
    EXPECT_EQ(childNames(modes->parent()), (std::vector<std::string>{"SNES ROM Type", "Auto-Detect Type...", "About", "Include $200 Copier Header",
                                                                     "Top Most Window", "Format Results", "PC on Left Side",
                                                                     "You can access the layout mode menu by right-clicking anywhere outside the fields, or switch the layout by using the F1-F4 keys.",
                                                                     ""}));
    QAccessibleInterface* fields = accessible(IDE_LEFT)->parent();
    ASSERT_EQ(fields->childCount(), 5);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(fields->child(i)->object(), widget(std::vector<int>{IDE_LEFT, IDT_ARROW, IDE_RIGHT, IDT_LEFTPANEL, IDT_RIGHTPANEL}[i])) << i;
    // The About box reads from its disclaimer down to the web address, then its button.
    bool read = false;
    test::onModal([&](standin::ModalLoop& loop) {
        QAccessibleInterface* box = QAccessible::queryAccessibleInterface(g_peer->widgetOf(loop.window));
        EXPECT_EQ(box->role(), QAccessible::Dialog);
        QAccessibleInterface* about = QAccessible::queryAccessibleInterface(g_peer->widgetOf(GetDlgItem(loop.window, IDG_ABOUT)));
        std::vector<QObject*> order;
        for (int i = 0; i < about->childCount(); ++i) order.push_back(about->child(i)->object());
        std::vector<QObject*> expected;
        for (int id : {IDT_INFO, IDT_VERSION, IDT_BUILD, IDT_CREDITS, IDT_WEBSITE}) expected.push_back(g_peer->widgetOf(GetDlgItem(loop.window, id)));
        EXPECT_EQ(order, expected);
        read = true;
        EndDialog(loop.window, IDOK);
    });
    test::click(item(IDB_ABOUT));
    settle();
    EXPECT_TRUE(read);
}

TEST_F(ViewTest, aFieldIsDescribedByItsPanelAndItsNameFollowsItsSide) {
    open(ExpandedMode);
    auto panel = [](int id) { return qobject_cast<QLabel*>(widget(id))->text().toStdString(); };
    test::click(item(IDE_LEFT));
    settle();
    ASSERT_EQ(QApplication::focusWidget(), widget(IDE_LEFT));
    field(IDE_LEFT)->selectAll();
    typeKeys("c00000");
    EXPECT_EQ(modelText(IDE_LEFT), "C00000");
    // The other field's description follows its panel at once; the one typed in is brought up to date as it takes
    // the focus again.
    EXPECT_EQ(accessible(IDE_RIGHT)->text(QAccessible::Description).toStdString(), panel(IDT_RIGHTPANEL));
    press(VK_TAB);
    press(VK_TAB, kShift);
    EXPECT_EQ(accessible(IDE_LEFT)->text(QAccessible::Description).toStdString(), panel(IDT_LEFTPANEL));
    EXPECT_NE(panel(IDT_LEFTPANEL).find("SNES"), std::string::npos);
    // With the PC side on the left, the names follow the sides.
    test::click(item(IDX_PCLEFT));
    settle();
    EXPECT_EQ(accessible(IDE_LEFT)->text(QAccessible::Name).toStdString(), "PC file offset");
    EXPECT_EQ(accessible(IDE_RIGHT)->text(QAccessible::Name).toStdString(), "SNES address");
    EXPECT_EQ(accessible(IDE_LEFT)->text(QAccessible::Description).toStdString(), panel(IDT_LEFTPANEL));
    EXPECT_NE(panel(IDT_LEFTPANEL).find("PC"), std::string::npos);
    EXPECT_EQ(accessible(IDT_ARROW)->text(QAccessible::Name).toStdString(), "converts to the PC file offset");
}

TEST_F(ViewTest, assistiveTechnologyActsAsTheUserDoes) {
    open(ExpandedMode);
    auto viewChecks = [] {
        std::string checks;
        for (int id = IDR_LOROM00; id <= IDR_ZSNESVRAM; ++id) checks += static_cast<QAbstractButton*>(widget(id))->isChecked() ? '1' : '0';
        return checks;
    };
    // Toggling the HiROM button selects HiROM as a click does: the one mode checked, and the conversion run again.
    QAccessibleInterface* hirom = accessible(IDR_HIROM);
    ASSERT_NE(hirom->actionInterface(), nullptr);
    ASSERT_TRUE(hirom->actionInterface()->actionNames().contains(QAccessibleActionInterface::toggleAction()));
    hirom->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    settle();
    EXPECT_EQ(g_state.mapType, HiRom);
    EXPECT_EQ(viewChecks(), "0010000");
    EXPECT_TRUE(hirom->state().checked);
    EXPECT_FALSE(accessible(IDR_LOROM00)->state().checked);
    // Text set through the field's editable text converts as typing it does, upper case and all.
    QAccessibleInterface* snes = accessible(IDE_LEFT);
    ASSERT_NE(snes->editableTextInterface(), nullptr);
    snes->editableTextInterface()->replaceText(0, snes->textInterface()->characterCount(), "c08000");
    settle();
    EXPECT_EQ(modelText(IDE_LEFT), "C08000");
    EXPECT_EQ(modelText(IDE_RIGHT), "008000");  // HiROM $C0:8000
    snes->editableTextInterface()->insertText(0, "$\t\x1b");  // control characters never go in
    settle();
    EXPECT_EQ(modelText(IDE_LEFT), "$C08000");
    // A mebibyte of text: the field keeps what fits, and shows what it keeps.
    snes->editableTextInterface()->replaceText(0, snes->textInterface()->characterCount(), QString(1 << 20, '1'));
    settle();
    EXPECT_EQ(modelText(IDE_LEFT), std::string(fitting(IDE_LEFT, '1'), '1'));
    for (int id : {IDE_LEFT, IDE_RIGHT}) EXPECT_EQ(field(id)->text().toStdString(), modelText(id));
    // The push buttons' action is a click like any other: About opens the About box.
    ASSERT_TRUE(accessible(IDB_ABOUT)->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    bool aboutShown = false;
    test::onModal([&](standin::ModalLoop& loop) {
        aboutShown = loop.kind == standin::ModalKind::DialogBox;
        EndDialog(loop.window, IDOK);
    });
    accessible(IDB_ABOUT)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    for (int i = 0; i < 50 && !aboutShown; ++i) {
        QThread::msleep(10);
        settle();
    }
    EXPECT_TRUE(aboutShown);
}

// ---- Editing in a field: Qt's own ----

struct MenuSeen {
    bool opened = false;
    std::vector<std::pair<std::string, bool>> items;  // text ("-" for a separator), enabled
};

// Right-clicks a widget and, once a menu has come up, notes its items and chooses the item whose text starts with
// choose (none: closes it).
MenuSeen rightClick(QWidget* target, const std::string& choose) {
    MenuSeen seen;
    QTimer watch;
    watch.setInterval(5);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu || !menu->isVisible()) return;
        watch.stop();
        seen.opened = true;
        QAction* chosen = nullptr;
        for (QAction* action : menu->actions()) {
            std::string text = action->isSeparator() ? "-" : action->text().toStdString();
            seen.items.emplace_back(text, action->isEnabled());
            if (!choose.empty() && !action->isSeparator() && text.starts_with(choose)) chosen = action;
        }
        if (!chosen) {
            menu->close();
            return;
        }
        menu->setActiveAction(chosen);
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(menu, &enter);
    });
    watch.start();
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(4, 4), target->mapToGlobal(QPoint(4, 4)));
    QApplication::sendEvent(target, &event);
    for (int i = 0; i < 100 && !seen.opened; ++i) {
        QCoreApplication::processEvents();
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) processMessage(message);
    }
    return seen;
}

TEST_F(ViewTest, aFieldEditsAsQtsDoAndKeepsToItsRules) {
    open(ExpandedMode);
    test::click(item(IDE_LEFT));
    settle();
    QLineEdit* snes = field(IDE_LEFT);
    snes->selectAll();
    typeKeys("c0 80");  // typed in lower case, and a space, which the conversion leaves out
    EXPECT_EQ(snes->text().toStdString(), "C0 80");
    EXPECT_EQ(modelText(IDE_LEFT), "C0 80");
    key(Qt::Key_Left, Qt::ControlModifier);  // a word back
    EXPECT_EQ(snes->cursorPosition(), 3);
    key(Qt::Key_End);
    typeKeys("00");
    EXPECT_EQ(modelText(IDE_RIGHT), "200000");  // LoROM $C0:8000
    // Qt's own menu, with the shortcuts; its Paste keeps to the field's rules.
    QGuiApplication::clipboard()->setText("8\x1b" "08000\n2nd");
    MenuSeen menu = rightClick(snes, "Select All");
    settle();

    std::vector<std::string> texts;
    for (const auto& [text, enabled] : menu.items) texts.push_back(text.substr(0, text.find('\t')) + (text.find('\t') != text.npos ? " (shortcut)" : ""));
    EXPECT_EQ(texts, (std::vector<std::string>{"&Undo (shortcut)", "&Redo (shortcut)", "-", "Cu&t (shortcut)", "&Copy (shortcut)", "&Paste (shortcut)", "Delete", "-",
                                               "Select All (shortcut)"}));
    EXPECT_EQ(snes->selectedText().toStdString(), "C0 8000");
    rightClick(snes, "&Paste");
    settle();
    EXPECT_EQ(modelText(IDE_LEFT), "808000");
    EXPECT_EQ(modelText(IDE_RIGHT), "000000");
    // Undo and redo in as many steps as the edits were, each one converted.
    key(Qt::Key_Z, Qt::ControlModifier, {}, snes);
    EXPECT_EQ(modelText(IDE_LEFT), "C0 8000");
    EXPECT_EQ(modelText(IDE_RIGHT), "200000");
    key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier, {}, snes);
    EXPECT_EQ(modelText(IDE_LEFT), "808000");
    // Ten mebibytes pasted: the field keeps what fits.
    QGuiApplication::clipboard()->setText(QString(10 << 20, '7'));
    snes->selectAll();
    key(Qt::Key_V, Qt::ControlModifier, {}, snes);
    EXPECT_EQ(modelText(IDE_LEFT), std::string(fitting(IDE_LEFT, '7'), '7'));
    EXPECT_EQ(snes->text().toStdString(), modelText(IDE_LEFT));
    // Anywhere else, the window's system menu with the layouts.
    MenuSeen system = rightClick(widget(IDX_HEADER), "");
    settle();
    EXPECT_TRUE(system.opened);
    EXPECT_NE(std::find(system.items.begin(), system.items.end(), std::make_pair(std::string("&Expanded Mode"), true)), system.items.end());
}

// ---- Texts beyond ASCII ----

TEST_F(ViewTest, charactersBeyondAsciiStayWholeAndUpperCasedAndCountAsOneEach) {
    open(ExpandedMode);
    test::click(item(IDE_LEFT));
    settle();
    auto pasteOver = [&](const char* utf8) {
        QGuiApplication::clipboard()->setText(QString::fromUtf8(utf8));
        key(Qt::Key_A, Qt::ControlModifier);
        key(Qt::Key_V, Qt::ControlModifier);
    };
    pasteOver("\xC3\xA9\xC3\xBC" "808000");  // e acute, u diaeresis
    key(Qt::Key_Home);
    key(Qt::Key_Delete);
    EXPECT_EQ(field(IDE_LEFT)->text(), QString::fromUtf8("\xC3\x9C" "808000"));  // U diaeresis
    EXPECT_EQ(modelText(IDE_LEFT), "\xDC" "808000");
    EXPECT_EQ(modelText(IDE_RIGHT), "000000");  // $80:8000, the first byte of a LoROM image
    // Seven i diaeresis and six digits are thirteen characters, within the eighteen that count.
    pasteOver("\xC3\xAF\xC3\xAF\xC3\xAF\xC3\xAF\xC3\xAF\xC3\xAF\xC3\xAF" "808000");
    EXPECT_EQ(field(IDE_LEFT)->text(), QString::fromUtf8("\xC3\x8F\xC3\x8F\xC3\x8F\xC3\x8F\xC3\x8F\xC3\x8F\xC3\x8F" "808000"));
    EXPECT_EQ(modelText(IDE_RIGHT), "000000");
    // What the code page lacks comes in as '?'.
    pasteOver("\xE2\x86\x92" "C0");
    EXPECT_EQ(field(IDE_LEFT)->text().toStdString(), "?C0");
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "\xE2\x86\x92" "C0");
}

// ---- One window for the main windows ----

TEST_F(ViewTest, aLayoutSwitchRefillsTheOneWindowInPlace) {
    open(ExpandedMode);
    QWidget* window = g_peer->widgetOf(g_mainWindow);
    QWindow* native = window->windowHandle();
    for (UINT layoutKey : {VK_F4, VK_F3, VK_F2, VK_F1}) {
        HWND before = g_mainWindow;
        press(layoutKey);
        ASSERT_NE(g_mainWindow, before);
        EXPECT_EQ(g_peer->widgetOf(g_mainWindow), window);
        EXPECT_EQ(window->windowHandle(), native);
        RECT client;
        GetClientRect(g_mainWindow, &client);
        EXPECT_EQ(window->width(), client.right);
        int shown = 0;
        for (QWidget* top : QApplication::topLevelWidgets()) shown += top->isVisible() && !qobject_cast<QMenu*>(top);
        EXPECT_EQ(shown, 1);
        EXPECT_EQ(field(IDE_LEFT)->window(), window);
    }
}

// ---- A message box ----

TEST_F(ViewTest, aMessageBoxShowsItsIconAndTextAndEndsWithEnter) {
    open(ExpandedMode);
    bool shown = false;
    test::onModal([&](standin::ModalLoop& loop) {
        QWidget* box = g_peer->widgetOf(loop.window);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->windowTitle().toStdString(), "Cannot open ROM!");
        bool icon = false, text = false;
        for (QLabel* label : box->findChildren<QLabel*>()) {
            icon = icon || !label->pixmap().isNull();
            text = text || label->text() == "Could not access ROM!";
        }
        EXPECT_TRUE(icon);
        EXPECT_TRUE(text);
        shown = true;
        test::pressKey(VK_RETURN);
    });
    EXPECT_EQ(MessageBoxA(g_mainWindow, "Could not access ROM!", "Cannot open ROM!", MB_OK | MB_ICONEXCLAMATION), IDOK);
    EXPECT_TRUE(shown);
}

// ---- Any UI font ----

// Why a widget's text does not fit the part of it the window shows; empty when it fits.
std::string whyTextDoesNotFit(QWidget* w, QWidget* client) {
    QRect placed(w->mapTo(client, QPoint(0, 0)), w->size());  // in the client area, whether or not it is in a group box
    QRect shown = placed & client->rect();
    if (!w->isVisible() || shown.isEmpty()) return {};
    shown.translate(-placed.topLeft());  // in the widget's own coordinates
    QFontMetrics metrics = w->fontMetrics();
    auto inside = [&](const QRect& room, const QRect& text, const QString& what) -> std::string {
        if ((room & shown).contains(text)) return {};
        return "\"" + what.toStdString() + "\" needs " + std::to_string(text.width()) + "x" + std::to_string(text.height()) + " at " +
               std::to_string(text.x()) + "," + std::to_string(text.y()) + ", has " + std::to_string((room & shown).width()) + "x" +
               std::to_string((room & shown).height()) + " at " + std::to_string((room & shown).x()) + "," + std::to_string((room & shown).y());
    };
    if (auto* label = qobject_cast<QLabel*>(w)) {
        if (label->text().isEmpty()) return {};
        int flags = static_cast<int>(label->alignment()) | (label->wordWrap() ? Qt::TextWordWrap : 0);
        return inside(label->contentsRect(), metrics.boundingRect(label->contentsRect(), flags, label->text()), label->text());
    }
    if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        QStyleOptionFrame option;
        option.initFrom(edit);
        option.lineWidth = edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit);
        QRect room = edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit).adjusted(2, 0, -2, 0);
        QRect text(room.left(), room.top() + (room.height() - metrics.height() + 1) / 2, metrics.horizontalAdvance(edit->text()), metrics.height());
        return inside(room, text, edit->text());
    }
    if (auto* group = qobject_cast<QGroupBox*>(w)) {
        QRect title(8, 0, metrics.horizontalAdvance(group->title()), metrics.height());
        return group->title().isEmpty() ? std::string() : inside(group->rect().adjusted(0, 0, -4, 0), title, group->title());
    }
    if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        bool push = qobject_cast<QPushButton*>(button) != nullptr;
        QStyle::SubElement contents = push ? QStyle::SE_PushButtonContents
                                      : button->inherits("QRadioButton") ? QStyle::SE_RadioButtonContents : QStyle::SE_CheckBoxContents;
        QRect room = button->style()->subElementRect(contents, &option, button);
        int flags = Qt::TextShowMnemonic | (push ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter);
        return inside(room, metrics.boundingRect(room, flags, button->text()), button->text());
    }
    return {};
}

// The template's 8 points are the desktop's size, whatever it is: every text fits at 9, 11 and 14 points, and the
// windows grow with the size.
TEST_F(ViewTest, everyControlsTextFitsItsRectangleInEveryLayoutWithCommonUiFontsAtTheirSizes) {
    const QFont desktopFont = QApplication::font();
    for (const char* family : {"DejaVu Sans", "Cantarell", "Noto Sans", "Liberation Sans", "URW Gothic", "Nimbus Sans Narrow"}) {
        SCOPED_TRACE(family);
        QSize smaller(0, 0);  // the Expanded window at the size before
        for (int points : {9, 11, 14}) {
            SCOPED_TRACE(points);
            QFont font(QString::fromLatin1(family), points);
            ASSERT_TRUE(QFontInfo(font).family().startsWith(QString::fromLatin1(family))) << "the font is not installed";
            QApplication::setFont(font);
            for (LayoutMode layout : {ExpandedMode, LargeMode, MediumMode, SmallMode}) {
                SCOPED_TRACE(layout);
                open(layout);
                const standin::Window* dialog = model().find(g_mainWindow);
                ASSERT_NE(dialog, nullptr);
                QWidget* client = widget(IDE_LEFT);  // the client area: the field's ancestor just below the window
                while (client->parentWidget() != client->window()) client = client->parentWidget();
                for (HWND control : dialog->children) {
                    QWidget* w = g_peer->widgetOf(control);
                    ASSERT_NE(w, nullptr);
                    EXPECT_EQ(whyTextDoesNotFit(w, client), "") << "control " << GetDlgCtrlID(control);
                }
                if (layout == ExpandedMode) {
                    QSize size = g_peer->widgetOf(g_mainWindow)->size();
                    EXPECT_TRUE(size.width() >= smaller.width() && size.height() > smaller.height())
                        << "the window does not grow with the font: " << size.width() << "x" << size.height();
                    smaller = size;
                }
                DestroyWindow(g_mainWindow);
            }
        }
    }
    QApplication::setFont(desktopFont);
}

// ---- Qt's command line ----

TEST(qtApplication, takesNoneOfQtsOwnCommandLineOptions) {
    // main() below made the application with "-reverse -style windows -platform minimal".
    EXPECT_EQ(QGuiApplication::platformName().toStdString(), "offscreen");
    EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::LeftToRight);
    EXPECT_NE(QApplication::style()->name().toLower().toStdString(), "windows");
    EXPECT_EQ(QCoreApplication::arguments().size(), 1);
}

}  // namespace
}  // namespace zarvo

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Headless, whatever the display: the offscreen platform draws with the machine's fonts.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    std::string runtime = (std::filesystem::temp_directory_path() / "zarvo-view-test.XXXXXX").string();
    std::string settings = (std::filesystem::temp_directory_path() / "zarvo-view-settings.XXXXXX").string();
    if (!mkdtemp(runtime.data()) || !mkdtemp(settings.data())) return 1;
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    setenv("XDG_CONFIG_HOME", settings.c_str(), 1);
    // Options Qt would act on if it were handed them.
    char name[] = "view-test", reverse[] = "-reverse", style[] = "-style", windows[] = "windows", platform[] = "-platform", minimal[] = "minimal";
    char* hostile[] = {name, reverse, style, windows, platform, minimal, nullptr};
    int result;
    {
        std::unique_ptr<QApplication> app = zarvo::standin::qt::createApplication(6, hostile);
        zarvo::standin::qt::QtPeer peer;
        zarvo::g_peer = &peer;
        zarvo::standin::model().setPeer(&peer);
        result = RUN_ALL_TESTS();
        zarvo::standin::model().setPeer(nullptr);
    }
    std::error_code ignored;
    std::filesystem::remove_all(runtime, ignored);
    std::filesystem::remove_all(settings, ignored);
    return result;
}
