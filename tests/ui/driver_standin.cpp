// The stand-in's part of the window driver: modal loops answered through its test interface, scratch settings.
#include <cstdlib>
#include <filesystem>
#include <string>

#include "standin_test.h"
#include "tests/ui/ui_driver.h"
#include "ui/app.h"

namespace zarvo::uitest {

namespace {

namespace test = zarvo::standin::test;


// The settings of one test run, removed when the run ends: never the user's own.
struct ScratchDirectory {
    std::string path;
    ScratchDirectory() {
        std::string pattern = (std::filesystem::temp_directory_path() / "zarvo-ui-settings.XXXXXX").string();
        if (mkdtemp(pattern.data())) path = pattern;
    }
    ~ScratchDirectory() {
        std::error_code ignored;
        if (!path.empty()) std::filesystem::remove_all(path, ignored);
    }
};

const std::string& scratchSettings() {
    static const ScratchDirectory directory;
    return directory.path;
}

void askToClose(HWND window, ModalClose how) {
    switch (how) {
        case ModalClose::OkButton: test::click(GetDlgItem(window, IDOK)); break;
        case ModalClose::EscapeKey: test::pressKey(VK_ESCAPE); break;
        case ModalClose::CloseBox: test::pressCloseButton(window); break;
    }
}

void onModalLoop(standin::ModalLoop& loop) {
    if (loop.kind == standin::ModalKind::FileDialog) {
        ADD_FAILURE() << "the real file dialog was opened";
        return;  // no answer: cancelled
    }
    countModalShown();
    ModalWindow modal;
    modal.window = loop.window;
    modal.owner = loop.owner;
    modal.messageBox = loop.kind == standin::ModalKind::MessageBox;
    modal.title = loop.title;
    modal.text = loop.text;
    modal.type = loop.flags;
    if (!modalWatch().armed) {
        ADD_FAILURE() << "unexpected modal window \"" << modal.title << "\": " << modal.text;
        askToClose(loop.window, ModalClose::CloseBox);
        return;
    }
    ModalWatch watch = modalWatch();
    modalWatch() = ModalWatch{};
    if (watch.check) watch.check(modal);
    if (IsWindow(loop.window)) askToClose(loop.window, watch.close);
}

}  // namespace

void setUpPlatform() {
    test::reset();
    ASSERT_FALSE(scratchSettings().empty());
    setenv("XDG_CONFIG_HOME", scratchSettings().c_str(), 1);
    modalWatch() = ModalWatch{};
    forgetModals();
    test::onModal(onModalLoop);
}

void tearDownPlatform() {
    if (modalWatch().armed) ADD_FAILURE() << "an expected modal window never appeared";
    modalWatch() = ModalWatch{};
    // Every box must have been closed by what the scenario asked for, not by running out of input.
    EXPECT_EQ(test::modalLoopsRunDry(), 0);
    test::onModal(nullptr);
    test::reset();
}

RECT dialogUnitsToPixels(HWND dialog, RECT units) { return test::dialogUnitsToPixels(dialog, units); }

}  // namespace zarvo::uitest
