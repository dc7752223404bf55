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
#include <QTimer>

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

    static void press(UINT key, unsigned modifiers = 0) {
        test::pressKey(key, modifiers);
        settle();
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

TEST_F(ViewTest, screenReadersAreToldEachControlsRoleNameAndTheFieldsSides) {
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
    // A field's description is what its panel says, kept up as the panel changes.
    test::typeText(item(IDE_LEFT), "C00000");
    settle();
    auto panel = [](int id) { return qobject_cast<QLabel*>(widget(id))->text().toStdString(); };
    EXPECT_EQ(accessible(IDE_LEFT)->text(QAccessible::Description).toStdString(), panel(IDT_LEFTPANEL));
    EXPECT_EQ(accessible(IDE_RIGHT)->text(QAccessible::Description).toStdString(), panel(IDT_RIGHTPANEL));
    EXPECT_NE(panel(IDT_LEFTPANEL).find("$C0:0000"), std::string::npos);
    // With the PC side on the left, the names follow the sides.
    test::click(item(IDX_PCLEFT));
    settle();
    EXPECT_EQ(accessible(IDE_LEFT)->text(QAccessible::Name).toStdString(), "PC file offset");
    EXPECT_EQ(accessible(IDE_RIGHT)->text(QAccessible::Name).toStdString(), "SNES address");
    EXPECT_EQ(accessible(IDE_LEFT)->text(QAccessible::Description).toStdString(), panel(IDT_LEFTPANEL));
    EXPECT_NE(panel(IDT_LEFTPANEL).find("PC"), std::string::npos);
}

TEST_F(ViewTest, assistiveTechnologyActsThroughTheModelAndTheViewShowsTheModel) {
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
    snes->editableTextInterface()->insertText(0, "$");
    settle();
    EXPECT_EQ(modelText(IDE_LEFT), "$C08000");
    // More than the field takes: the model keeps what fits, and so does the view.
    snes->editableTextInterface()->replaceText(0, snes->textInterface()->characterCount(), QString(40, '1'));
    settle();
    EXPECT_LT(modelText(IDE_LEFT).size(), 40u);
    // A check mark changed behind the model's back (here by Qt itself) is taken back.
    static_cast<QAbstractButton*>(widget(IDR_EXLOROM))->toggle();
    settle();
    EXPECT_EQ(viewChecks(), "0010000");
    EXPECT_EQ(g_state.mapType, HiRom);
    for (int id : {IDE_LEFT, IDE_RIGHT}) EXPECT_EQ(field(id)->text().toStdString(), modelText(id));
    // The push buttons' action is a click like any other: About opens the About box.
    ASSERT_TRUE(accessible(IDB_ABOUT)->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    bool aboutShown = false;
    test::onModal([&](standin::ModalLoop& loop) {
        aboutShown = loop.kind == standin::ModalKind::DialogBox;
        EndDialog(loop.window, IDOK);
    });
    accessible(IDB_ABOUT)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    settle();
    EXPECT_TRUE(aboutShown);
}

// ---- The fields' edit menu ----

struct MenuSeen {
    bool opened = false;
    std::vector<std::pair<std::string, bool>> items;  // text ("-" for a separator), enabled
};

// Right-clicks a widget and, once a menu has come up, notes its items and chooses the item with that text (none:
// closes it).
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
            seen.items.emplace_back(action->isSeparator() ? "-" : action->text().toStdString(), action->isEnabled());
            if (!action->isSeparator() && action->text().toStdString() == choose) chosen = action;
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

TEST_F(ViewTest, aRightClickInAFieldOpensItsEditMenuAndElsewhereTheSystemMenu) {
    open(ExpandedMode);
    QGuiApplication::clipboard()->clear();
    test::typeText(item(IDE_LEFT), "808000");
    settle();
    MenuSeen menu = rightClick(widget(IDE_LEFT), "Select &All");
    settle();
    const std::vector<std::pair<std::string, bool>> items = {
        {"&Undo", true}, {"-", true}, {"Cu&t", false}, {"&Copy", false}, {"&Paste", false}, {"&Delete", false}, {"-", true}, {"Select &All", true},
    };
    EXPECT_EQ(menu.items, items);
    EXPECT_EQ(field(IDE_LEFT)->selectedText().toStdString(), "808000");
    EXPECT_EQ(test::selection(item(IDE_LEFT)), std::make_pair(0, 6));
    rightClick(widget(IDE_LEFT), "&Copy");
    settle();
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "808000");
    rightClick(widget(IDE_RIGHT), "Select &All");
    rightClick(widget(IDE_RIGHT), "&Paste");
    settle();
    EXPECT_EQ(modelText(IDE_RIGHT), "808000");
    EXPECT_EQ(field(IDE_RIGHT)->text().toStdString(), "808000");
    // Anywhere else, the window's system menu with the layouts.
    MenuSeen system = rightClick(widget(IDX_HEADER), "");
    settle();
    EXPECT_TRUE(system.opened);
    EXPECT_NE(std::find(system.items.begin(), system.items.end(), std::make_pair(std::string("&Expanded Mode"), true)), system.items.end());
}

// ---- Texts beyond ASCII ----

TEST_F(ViewTest, charactersBeyondAsciiStayWholeAndUpperCasedAndCountAsOneEach) {
    open(ExpandedMode);
    HWND snes = item(IDE_LEFT);
    auto pasteOver = [&](const char* utf8) {
        QGuiApplication::clipboard()->setText(QString::fromUtf8(utf8));
        test::pressKey(snes, 'A', kControl);
        test::pressKey(snes, 'V', kControl);
        settle();
    };
    pasteOver("\xC3\xA9\xC3\xBC" "808000");  // e acute, u diaeresis
    press(VK_HOME);
    press(VK_DELETE);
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

// ---- Any UI font ----

// Why a widget's text does not fit the part of it the window shows; empty when it fits.
std::string whyTextDoesNotFit(QWidget* w, const QRect& client) {
    QRect shown = w->geometry() & client;
    if (!w->isVisible() || shown.isEmpty()) return {};
    shown.translate(-w->geometry().topLeft());  // in the widget's own coordinates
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

TEST_F(ViewTest, everyControlsTextFitsItsRectangleInEveryLayoutWithCommonUiFonts) {
    const QFont desktopFont = QApplication::font();
    for (const char* family : {"DejaVu Sans", "Cantarell", "Noto Sans", "Liberation Sans", "URW Gothic", "Nimbus Sans Narrow"}) {
        SCOPED_TRACE(family);
        QFont font(QString::fromLatin1(family), 10);
        ASSERT_TRUE(QFontInfo(font).family().startsWith(QString::fromLatin1(family))) << "the font is not installed";
        QApplication::setFont(font);
        for (LayoutMode layout : {ExpandedMode, LargeMode, MediumMode, SmallMode}) {
            SCOPED_TRACE(layout);
            open(layout);
            QWidget* client = widget(IDE_LEFT)->parentWidget();
            const standin::Window* dialog = model().find(g_mainWindow);
            ASSERT_NE(dialog, nullptr);
            for (HWND control : dialog->children) {
                QWidget* w = g_peer->widgetOf(control);
                ASSERT_NE(w, nullptr);
                EXPECT_EQ(whyTextDoesNotFit(w, client->rect()), "") << "control " << GetDlgCtrlID(control);
            }
            DestroyWindow(g_mainWindow);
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
