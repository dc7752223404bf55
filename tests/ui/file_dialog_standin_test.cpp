// "Auto-Detect" through the stand-in's own file dialog: Linux-length paths, and a path the
// program's buffer cannot hold.
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "rom/rom_probe.h"
#include "standin_test.h"
#include "tests/ui/ui_driver.h"
#include "ui/app.h"
#include "ui/resource.h"

namespace zarvo::uitest {
namespace {

namespace fs = std::filesystem;
namespace test = zarvo::standin::test;

// The file dialog answers with a path; message boxes are recorded and closed with OK.
struct DialogScript {
    std::optional<std::string> answer;
    std::vector<std::string> initialFiles;
    std::vector<std::string> boxes;  // "title: text"
};

class FileDialogTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        g_chooseRomFile = chooseRomFile;
        // One directory a test and process: ctest runs the cases side by side.
        dir_ = fs::temp_directory_path() /
               ("zarvo-ui-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
                std::to_string(getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        test::onModal([this](standin::ModalLoop& loop) {
            if (loop.kind == standin::ModalKind::FileDialog) {
                script_.initialFiles.push_back(loop.fileDialog->initialFile);
                loop.chosenFile = script_.answer;
            } else {
                script_.boxes.push_back(loop.title + ": " + loop.text);
                test::click(GetDlgItem(loop.window, IDOK));
            }
        });
    }
    void TearDown() override {
        MainWindowTest::TearDown();
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }

    // A 32 KiB LoROM image with a valid checksum pair and map-mode byte $30 at $7FC0.
    void writeRom(const fs::path& path) {
        std::vector<char> image(0x8000, 0);
        image[0x7FD5] = 0x30;
        image[0x7FDC] = static_cast<char>(0xCB);
        image[0x7FDD] = static_cast<char>(0xED);
        image[0x7FDE] = 0x34;
        image[0x7FDF] = 0x12;
        std::ofstream(path, std::ios::binary).write(image.data(), static_cast<std::streamsize>(image.size()));
    }

    fs::path dir_;
    DialogScript script_;
};

TEST_F(FileDialogTest, aPathOfThreeHundredBytesIsChosenAndDetected) {
    // 90 Japanese characters are 270 bytes of UTF-8: past Windows' 260, ordinary on Linux.
    std::string name;
    for (int i = 0; i < 45; ++i) name += "\u30ED";  // katakana RO
    fs::create_directory(dir_ / name);
    const fs::path rom = dir_ / name / (name + ".sfc");
    ASSERT_GE(rom.string().size(), 300u);
    writeRom(rom);
    ASSERT_NE(openMainWindow(plainState()), nullptr);
    script_.answer = rom.string();
    sendCommand(CMD_AUTODETECT);
    EXPECT_EQ(std::string(g_romPath), rom.string());
    EXPECT_EQ(g_state.mapType, LoRom80);
    EXPECT_TRUE(script_.boxes.empty()) << script_.boxes.front();
    // The next dialog opens on it.
    script_.answer.reset();
    sendCommand(CMD_AUTODETECT);
    ASSERT_EQ(script_.initialFiles.size(), 2u);
    EXPECT_EQ(script_.initialFiles[1], rom.string());
}

TEST_F(FileDialogTest, aPathTooLongForTheBufferIsReportedAndTheLastPathKept) {
    const fs::path rom = dir_ / "last.smc";
    writeRom(rom);
    ASSERT_NE(openMainWindow(plainState()), nullptr);
    script_.answer = rom.string();
    sendCommand(CMD_AUTODETECT);
    ASSERT_EQ(g_state.mapType, LoRom80);
    g_state.mapType = HiRom;
    g_state.copierHeader = true;

    script_.answer = "/" + std::string(kRomPathSize + 10, 'x') + ".smc";
    sendCommand(CMD_AUTODETECT);
    EXPECT_EQ(script_.boxes, std::vector<std::string>{"Cannot open ROM!: Could not access ROM!"});
    EXPECT_EQ(std::string(g_romPath), rom.string());
    EXPECT_EQ(g_state.mapType, HiRom);
    EXPECT_TRUE(g_state.copierHeader);

    // A cancel after it shows nothing, and the dialog still opens on the last good path.
    script_.answer.reset();
    sendCommand(CMD_AUTODETECT);
    EXPECT_EQ(script_.boxes.size(), 1u);
    ASSERT_EQ(script_.initialFiles.size(), 3u);
    EXPECT_EQ(script_.initialFiles[2], rom.string());
}

}  // namespace
}  // namespace zarvo::uitest
