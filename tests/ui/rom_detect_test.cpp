// "Auto-Detect": the file dialog (replaced through its seam) and the probe of small synthetic ROM images.
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "rom/rom_probe.h"
#include "tests/ui/ui_driver.h"
#include "ui/app.h"
#include "ui/resource.h"

namespace zarvo::uitest {
namespace {

namespace fs = std::filesystem;

// Stands in for the file-open dialog: records what it was given and "chooses" a path.
struct FakeDialog {
    std::string choose;  // empty: the user cancels
    int calls = 0;
    HWND owner = nullptr;
    // Compared with g_romPath by address: the dialog must be given the program's own buffer, not a
    // copy.
    const char* buffer = nullptr;
    std::string pathAtCall;
    std::string filter;  // every part with its NUL, up to the double NUL
    std::string defaultExtension;
};
// Global because the dialog function takes no context argument. Assigning a fresh FakeDialog
// clears the record and goes back to cancelling.
FakeDialog g_dialog;

// Records its arguments, then either returns 0 and leaves path as it was, so an earlier choice
// survives, or fills path and returns the offsets. path must have room for kRomPathSize bytes.
UINT_PTR fakeChooseRomFile(HWND owner, char* path, const char* filter, const char* defExt) {
    ++g_dialog.calls;
    g_dialog.owner = owner;
    g_dialog.buffer = path;
    g_dialog.pathAtCall = path;
    g_dialog.filter.clear();
    // The filter is a run of NUL-ended strings closed by an empty one. Each step moves past one
    // string and its NUL, and both are appended, so the copy can be compared byte for byte.
    for (const char* part = filter; *part; part += std::strlen(part) + 1) g_dialog.filter.append(part, std::strlen(part) + 1);
    g_dialog.defaultExtension = defExt ? defExt : "";
    if (g_dialog.choose.empty()) return 0;
    // strncpy writes no NUL when the source fills the space, hence the last byte set by hand.
    std::strncpy(path, g_dialog.choose.c_str(), kRomPathSize - 1);
    path[kRomPathSize - 1] = '\0';
    // Offsets of the file name and its extension, as the dialog reports them.
    std::size_t name = g_dialog.choose.find_last_of("\\/") + 1;
    std::size_t extension = g_dialog.choose.find_last_of('.') + 1;
    // For /tmp/a.smc the name starts at 5 and the extension at 7, giving 0x70005. Without a
    // separator or a dot, npos + 1 wraps to 0.
    return static_cast<UINT_PTR>(extension << 16 | name);
}

// Built piece by piece because a string made from one literal would end at its first NUL. The
// closing empty part is not included, as the fake stops before recording it.
const std::string kFilter = std::string("SNES ROM Image Files (*.smc)") + '\0' + "*.smc" + '\0' + "All Files (*.*)" + '\0' +
                            "*.*" + '\0';

// The internal header's fields, from its base at $7FC0 or $FFC0 behind the copier header.
constexpr std::uint32_t kLoRomHeader = 0x7FC0;
constexpr std::uint32_t kHiRomHeader = 0xFFC0;
constexpr std::uint32_t kMapModeOffset = 0x15;
// The complement and the checksum lie side by side: with the LoROM base they are at $7FDC and
// $7FDE, and the map mode is at $7FD5.
constexpr std::uint32_t kComplementOffset = 0x1C;
constexpr std::uint32_t kChecksumOffset = 0x1E;
// Not a sum of the image; what counts is that it and its complement, 0xEDCB, together make 0xFFFF.
constexpr std::uint16_t kChecksum = 0x1234;

class RomDetectTest : public MainWindowTest {
protected:
    // The seam is set after the base set-up, and the directory is emptied first so that files left
    // by an earlier run cannot be found.
    void SetUp() override {
        MainWindowTest::SetUp();
        beginCase();
        g_dialog = FakeDialog{};
        g_chooseRomFile = fakeChooseRomFile;
        dir_ = fs::temp_directory_path() /
               ("zarvo-ui-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        MainWindowTest::TearDown();
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }

    // A file of this size, all zero but for an internal header at base when one is asked for.
    std::string writeImage(const std::string& name, std::uint32_t size, std::int64_t base = -1, std::uint8_t mapMode = 0) {
        fs::path path = dir_ / name;
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        // Writing only the last byte stretches the file, and the gap reads as zero. Size 0 must be
        // skipped: size - 1 would wrap to 0xFFFFFFFF.
        if (size > 0) {
            file.seekp(size - 1);
            file.put('\0');
        }
        if (base >= 0) {
            auto putWord = [&](std::uint32_t offset, std::uint16_t word) {
                file.seekp(base + offset);
                file.put(static_cast<char>(word & 0xFF));
                file.put(static_cast<char>(word >> 8));
            };
            putWord(kComplementOffset, static_cast<std::uint16_t>(kChecksum ^ 0xFFFF));
            putWord(kChecksumOffset, kChecksum);
            file.seekp(base + kMapModeOffset);
            file.put(static_cast<char>(mapMode));
        }
        // The stream is closed on return, so the image is complete before a probe opens it.
        return path.string();
    }

    fs::path dir_;
};

// The ways to ask for detection, and the layout that offers each.
enum class Ask { EnterInField, Button, SystemMenu, MenuBar };
struct AskCase {
    Ask ask;
    LayoutMode layout;
};
// The tests for detected and rejected images step through this table by row number, so their rows
// also cover the four ways to ask.
constexpr AskCase kAsks[] = {
    {Ask::EnterInField, SmallMode},
    {Ask::Button, ExpandedMode},
    {Ask::SystemMenu, MediumMode},
    {Ask::MenuBar, LargeMode},
};

// Each way needs a control that its layout has, so pair them as kAsks does: the button exists only
// in Expanded, the menu bar only in Large.
void askForDetection(Ask ask) {
    switch (ask) {
        case Ask::EnterInField: pressKey(IDE_LEFT, VK_RETURN); break;
        case Ask::Button:
            click(IDB_AUTODETECT);
            pump();
            break;
        case Ask::SystemMenu: chooseSystemMenuItem(SYSID(CMD_AUTODETECT)); break;
        case Ask::MenuBar: sendCommand(CMD_AUTODETECT); break;
    }
}

TEST_F(RomDetectTest, enterInEitherFieldOpensTheFileDialogWithTheRomPathFilterAndExtension) {
    for (LayoutMode layout : {ExpandedMode, SmallMode}) {
        for (int field : {IDE_LEFT, IDE_RIGHT}) {
            SCOPED_TRACE("layout " + std::to_string(layout) + ", field " + std::to_string(field));
            // choose stays empty, so each dialog is cancelled and g_romPath is still empty in the
            // next round.
            beginCase();
        g_dialog = FakeDialog{};
            ConversionState state = plainState();
            state.layoutMode = layout;
            ASSERT_NE(openMainWindow(state), nullptr);

            pressKey(field, VK_RETURN);

            EXPECT_EQ(g_dialog.calls, 1);
            EXPECT_EQ(g_dialog.owner, g_mainWindow);
            EXPECT_EQ(g_dialog.buffer, g_romPath);
            EXPECT_EQ(g_dialog.pathAtCall, "");
            EXPECT_EQ(g_dialog.filter, kFilter);
            EXPECT_EQ(g_dialog.defaultExtension, "smc");
            DestroyWindow(g_mainWindow);
        }
    }
}

TEST_F(RomDetectTest, aCancelledFileDialogChangesNothingAndShowsNothing) {
    for (const AskCase& a : kAsks) {
        SCOPED_TRACE("layout " + std::to_string(a.layout));
        beginCase();
        g_dialog = FakeDialog{};
        ConversionState state = plainState();
        state.layoutMode = a.layout;
        ASSERT_NE(openMainWindow(state), nullptr);
        typeInto(IDE_LEFT, "808000");
        overwrite(IDT_LEFTPANEL, "stale");
        WindowSnapshot before = snapshot();

        askForDetection(a.ask);

        EXPECT_EQ(g_dialog.calls, 1);
        EXPECT_TRUE(snapshot() == before);  // the stale panel shows that nothing was converted
        EXPECT_EQ(modalsShown(), 0);
        DestroyWindow(g_mainWindow);
    }
}

TEST_F(RomDetectTest, aDetectedImageSetsModeAndHeaderAndTheLastInputIsConvertedAgain) {
    struct Image {
        const char* name;
        std::uint32_t size;
        std::int64_t base;  // -1: no header
        std::uint8_t mapMode;
        MapType mapType;
        bool copierHeader;
        const char* pcField;  // of $C0:8000
        const char* snesPanel;
    };
    // $C0:8000 tells the maps apart: LoROM gives ($C0 & $7F) * $8000 = 200000, while HiROM gives
    // bank 0 and the unchanged offset, 008000. Rows with $200 bytes beyond a round size expect a
    // copier header, which adds 200. The 6 MiB images become ExLoROM or ExHiROM, except for map
    // mode $23; mode $35 means ExHiROM even at 1 MiB, and four-mib.smc stays plain LoROM because 4
    // MiB, counted without the copier header, is not yet large enough.
    const Image images[] = {
        {"lorom.smc", 0x100000, kLoRomHeader, 0x20, LoRom00, false, "200000", "SNES LoROM\r\n$C0:8000"},
        {"lorom-headered.smc", 0x100200, 0x200 + kLoRomHeader, 0x20, LoRom00, true, "200200", "SNES LoROM\r\n$C0:8000"},
        {"hirom.smc", 0x100000, kHiRomHeader, 0x21, HiRom, false, "008000", "SNES HiROM\r\n$C0:8000"},
        {"hirom-headered.smc", 0x100200, 0x200 + kHiRomHeader, 0x31, HiRom, true, "008200", "SNES HiROM\r\n$C0:8000"},
        {"lorom80.smc", 0x200000, kLoRomHeader, 0x30, LoRom80, false, "200000", "SNES LoROM\r\n$C0:8000"},
        {"exlorom.smc", 0x600000, kLoRomHeader, 0x30, ExLoRom, false, "200000", "SNES ExLoROM\r\n$C0:8000"},
        {"exlorom-20.smc", 0x600200, 0x200 + kLoRomHeader, 0x2A, ExLoRom, true, "200200", "SNES ExLoROM\r\n$C0:8000"},
        {"exhirom-35.smc", 0x100000, kHiRomHeader, 0x35, ExHiRom, false, "008000", "SNES ExHiROM\r\n$C0:8000"},
        {"exhirom-large.smc", 0x600000, kHiRomHeader, 0x21, ExHiRom, false, "008000", "SNES ExHiROM\r\n$C0:8000"},
        {"hirom-23-large.smc", 0x600000, kHiRomHeader, 0x23, HiRom, false, "008000", "SNES HiROM\r\n$C0:8000"},
        {"four-mib.smc", 0x400200, 0x200 + kLoRomHeader, 0x20, LoRom00, true, "200200", "SNES LoROM\r\n$C0:8000"},
        {"lorom-8000.smc", 0x8000, kLoRomHeader, 0x00, LoRom00, false, "200000", "SNES LoROM\r\n$C0:8000"},
    };
    int row = 0;
    for (const Image& image : images) {
        const AskCase& a = kAsks[row++ % std::size(kAsks)];
        SCOPED_TRACE(std::string(image.name) + ", layout " + std::to_string(a.layout));
        beginCase();
        g_dialog = FakeDialog{};
        g_dialog.choose = writeImage(image.name, image.size, image.base, image.mapMode);
        ConversionState state = plainState();
        state.layoutMode = a.layout;
        // Both settings start out wrong for the image, so neither can pass by being left alone.
        state.mapType = ZsnesRam;
        state.copierHeader = !image.copierHeader;
        ASSERT_NE(openMainWindow(state), nullptr);
        typeInto(IDE_LEFT, "C08000");

        askForDetection(a.ask);

        EXPECT_EQ(g_dialog.calls, 1);
        EXPECT_STREQ(g_romPath, g_dialog.choose.c_str());
        EXPECT_EQ(g_state.mapType, image.mapType);
        EXPECT_EQ(g_state.copierHeader, image.copierHeader);
        EXPECT_EQ(textOf(IDE_LEFT), "C08000");
        EXPECT_EQ(textOf(IDE_RIGHT), image.pcField);
        EXPECT_EQ(textOf(IDT_LEFTPANEL), image.snesPanel);
        expectIndicatorsFollowState();
        EXPECT_EQ(modalsShown(), 0);
        DestroyWindow(g_mainWindow);
    }
}

TEST_F(RomDetectTest, anImageWithoutAValidHeaderShowsItsMessageKeepsTheModeAndShowsTheNewHeaderSetting) {
    struct Image {
        const char* name;
        std::uint32_t size;
        bool copierHeader;
    };
    // No row has an internal header, and the zero fill is no valid checksum pair, as 0 and 0 do
    // not make 0xFFFF. At 0x9000 bytes the LoROM header would fit but the HiROM one at $FFC0 would
    // not; 0x7C00 ends before both. Only the first has the extra 0x200 bytes, so the copier header
    // setting is updated even though no map type is found.
    const Image images[] = {
        {"erased.smc", 0x100200, true},
        {"shorter-than-hirom.smc", 0x9000, false},
        {"ends-before-the-checksums.smc", 0x7C00, false},
        {"empty.smc", 0, false},
    };
    int row = 0;
    for (const Image& image : images) {
        const AskCase& a = kAsks[row++ % std::size(kAsks)];
        SCOPED_TRACE(image.name);
        beginCase();
        g_dialog = FakeDialog{};
        g_dialog.choose = writeImage(image.name, image.size);
        ConversionState state = plainState();
        state.layoutMode = a.layout;
        state.mapType = HiRom;
        state.copierHeader = !image.copierHeader;
        ASSERT_NE(openMainWindow(state), nullptr);
        typeInto(IDE_LEFT, "C08000");
        overwrite(IDT_LEFTPANEL, "stale");
        HWND window = g_mainWindow;
        ModalWindow seen;
        // Starts as true so that a callback that was not run fails the check below.
        bool mainEnabled = true;
        // Registered before the request, because the box opens and closes inside askForDetection.
        // Capturing locals by reference works for the same reason: they outlive that call.
        onNextModal([&](const ModalWindow& modal) {
            seen = modal;
            mainEnabled = IsWindowEnabled(window) != FALSE;
        });

        askForDetection(a.ask);

        EXPECT_EQ(modalsShown(), 1);
        EXPECT_TRUE(seen.messageBox);
        EXPECT_EQ(seen.owner, window);
        EXPECT_FALSE(mainEnabled);
        EXPECT_EQ(seen.text, "Cannot determine ROM memory map type.");
        EXPECT_EQ(seen.title, "Unknown ROM format...");
        EXPECT_EQ(seen.type, static_cast<UINT>(MB_OK | MB_ICONEXCLAMATION));
        EXPECT_TRUE(IsWindowEnabled(window));
        EXPECT_EQ(g_state.mapType, HiRom);
        EXPECT_EQ(g_state.copierHeader, image.copierHeader);
        // HiROM is kept and $C0:8000 gives 008000, plus 200 when the copier header was found. The
        // stale panel must have been replaced.
        EXPECT_EQ(textOf(IDE_RIGHT), image.copierHeader ? "008200" : "008000");
        EXPECT_EQ(textOf(IDT_LEFTPANEL), "SNES HiROM\r\n$C0:8000");
        expectIndicatorsFollowState();
        DestroyWindow(g_mainWindow);
    }
}

TEST_F(RomDetectTest, aPathThatCannotBeOpenedShowsCouldNotAccessRomAndChangesNothing) {
    fs::path directory = dir_ / "folder.smc";
    fs::create_directories(directory);
    // A well-formed image, then removed: only its absence can cause the message.
    std::string vanished = writeImage("vanished.smc", 0x100200, 0x200 + kLoRomHeader, 0x20);
    fs::remove(vanished);
    const std::string paths[] = {directory.string(), vanished, (dir_ / "never-there.smc").string()};
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        beginCase();
        g_dialog = FakeDialog{};
        g_dialog.choose = path;
        ConversionState state = plainState();
        state.mapType = ExHiRom;
        ASSERT_NE(openMainWindow(state), nullptr);
        typeInto(IDE_LEFT, "C08000");
        // Taken before the panel is overwritten, the reverse of the cancel test: equality at the
        // end needs the stale text to be converted away.
        WindowSnapshot before = snapshot();
        // The window is brought in line and converted again after the message all the same.
        overwrite(IDT_LEFTPANEL, "stale");
        ModalWindow seen;
        onNextModal([&](const ModalWindow& modal) { seen = modal; }, ModalClose::OkButton);

        sendCommand(CMD_AUTODETECT);

        EXPECT_EQ(modalsShown(), 1);
        EXPECT_TRUE(seen.messageBox);
        EXPECT_EQ(seen.owner, before.window);
        EXPECT_EQ(seen.text, "Could not access ROM!");
        EXPECT_EQ(seen.title, "Cannot open ROM!");
        EXPECT_EQ(seen.type, static_cast<UINT>(MB_OK | MB_ICONEXCLAMATION));
        EXPECT_TRUE(snapshot() == before);
        DestroyWindow(g_mainWindow);
    }
}

TEST_F(RomDetectTest, choosingTheSameFileAgainProbesItAgainWithItsPathFilledIn) {
    g_dialog.choose = writeImage("again.smc", 0x100000, kHiRomHeader, 0x21);
    ASSERT_NE(openMainWindow(plainState()), nullptr);
    typeInto(IDE_LEFT, "C08000");

    sendCommand(CMD_AUTODETECT);
    ASSERT_EQ(g_state.mapType, HiRom);
    // Moves the mode off HiROM by hand, so that the second probe has something to restore.
    sendCommand(CMD_LOROM80);
    ASSERT_EQ(g_state.mapType, LoRom80);

    sendCommand(CMD_AUTODETECT);

    EXPECT_EQ(g_dialog.calls, 2);
    EXPECT_EQ(g_dialog.pathAtCall, g_dialog.choose);
    EXPECT_EQ(g_state.mapType, HiRom);
    // Under LoROM the field would read 200000, so this shows that the conversion ran after the
    // probe.
    EXPECT_EQ(textOf(IDE_RIGHT), "008000");
}

}  // namespace
}  // namespace zarvo::uitest
