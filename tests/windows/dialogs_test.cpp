// The started program's modal dialogs: the About box, the file-open dialog and the ROM
// probe behind it with its message, all as the platform shows them.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/windows/program_under_test.h"

namespace zarvo::wintest {
namespace {

class ProgramDialogs : public ::testing::Test {
protected:
    void SetUp() override { removeSettings(); }
    void TearDown() override {
        removeSettings();
        for (const std::string& path : files_) DeleteFileA(path.c_str());
    }

    // A synthetic image: zeros, and where asked a valid checksum pair and map-mode byte.
    // Named by the system, or with a name in the ANSI code page.
    std::string writeRom(DWORD size, DWORD headerBase, unsigned char mapMode, const char* name = nullptr) {
        char directory[MAX_PATH] = {};
        GetTempPathA(MAX_PATH, directory);
        char path[MAX_PATH] = {};
        if (name) {
            lstrcpynA(path, (std::string(directory) + name).c_str(), MAX_PATH);
        } else {
            GetTempFileNameA(directory, "rom", 0, path);
        }
        files_.push_back(path);
        std::vector<unsigned char> image(size, 0);
        auto put = [&](DWORD at, unsigned char value) {
            if (at < size) image[at] = value;
        };
        put(headerBase + 0x15, mapMode);
        put(headerBase + 0x1C, 0xCB);  // complement $EDCB
        put(headerBase + 0x1D, 0xED);
        put(headerBase + 0x1E, 0x34);  // checksum $1234
        put(headerBase + 0x1F, 0x12);
        HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        DWORD written = 0;
        if (file != INVALID_HANDLE_VALUE) {
            WriteFile(file, image.data(), size, &written, nullptr);
            CloseHandle(file);
        }
        return written == size ? std::string(path) : std::string();
    }

private:
    std::vector<std::string> files_;
};

// VRAM mode with the copier header on, Expanded layout, plain results.
constexpr DWORD kVramWithHeader = 0x06300FE1;

bool waitUntil(bool (*test)(const RunningProgram&, int, bool), const RunningProgram& program, int radio,
               bool header) {
    for (int i = 0; i < 500; ++i) {
        if (test(program, radio, header)) return true;
        Sleep(20);
    }
    return false;
}

bool showsOptions(const RunningProgram& program, int radio, bool header) {
    return program.isChecked(radio) && program.isChecked(108) == header;
}

TEST_F(ProgramDialogs, aboutBoxIsModalShowsItsTextsAndClosesEveryWay) {
    storeDword("Options", kVramWithHeader);
    RunningProgram program;
    ASSERT_TRUE(program.window());
    enum class Close { OkButton, EnterKey, EscKey, CloseBox };
    const Close ways[] = {Close::OkButton, Close::EnterKey, Close::EscKey, Close::CloseBox};
    for (Close way : ways) {
        SCOPED_TRACE("way " + std::to_string(static_cast<int>(way)));
        PostMessageA(program.window(), WM_COMMAND, 6, 0);
        HWND box = program.waitForDialog("About Zarvo Address");
        ASSERT_TRUE(box);
        EXPECT_FALSE(IsWindowEnabled(program.window()));
        auto boxText = [&](int id) {
            char text[512] = {};
            SendMessageTimeoutA(GetDlgItem(box, id), WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text),
                                SMTO_ABORTIFHUNG, 10000, nullptr);
            return std::string(text);
        };
        EXPECT_EQ(boxText(101), "About the Program");
        EXPECT_EQ(boxText(106), "Version 1.03");
        EXPECT_EQ(boxText(105), "Public Build --- Aug  2 2006");
        EXPECT_EQ(boxText(157), "");
        for (int id : {103, 104, 107}) EXPECT_GT(boxText(id).size(), 5u) << id;
        EXPECT_NE(boxText(107), "Information");
        // The focus starts on OK, the first tab stop.
        HWND ok = GetDlgItem(box, 1);
        // A layout key while the box is open reaches the box's own loop and does nothing.
        PostMessageA(ok, WM_KEYDOWN, VK_F4, 1);
        switch (way) {
            case Close::OkButton: PostMessageA(ok, BM_CLICK, 0, 0); break;
            case Close::EnterKey: PostMessageA(ok, WM_KEYDOWN, VK_RETURN, 1); break;
            case Close::EscKey: PostMessageA(ok, WM_KEYDOWN, VK_ESCAPE, 1); break;
            case Close::CloseBox: PostMessageA(box, WM_CLOSE, 0, 0); break;
        }
        ASSERT_TRUE(RunningProgram::waitUntilGone(box));
        EXPECT_TRUE(IsWindowEnabled(program.window()));
    }
    // Still the same window in the same layout, with the settings as they were.
    EXPECT_TRUE(IsWindow(program.window()));
    EXPECT_TRUE(program.hasControl(150));
    EXPECT_TRUE(showsOptions(program, 156, true));
    EXPECT_EQ(program.closeAndWait(), 0u);
    std::optional<StoredValue> options = readValue("Options");
    ASSERT_TRUE(options);
    EXPECT_EQ(options->asDword() & ~0x8u, kVramWithHeader);  // bit 3: the side edited last
}

TEST_F(ProgramDialogs, enterInAFieldOpensTheFileDialogAndCancellingChangesNothing) {
    storeDword("Options", kVramWithHeader);
    storeText("LastConversion", "1234");
    RunningProgram program;
    ASSERT_TRUE(program.window());
    std::string before = program.text(202);
    PostMessageA(GetDlgItem(program.window(), 201), WM_KEYDOWN, VK_RETURN, 1);
    HWND dialog = program.waitForDialog("Open");
    ASSERT_TRUE(dialog);
    EXPECT_FALSE(IsWindowEnabled(program.window()));
    PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    ASSERT_TRUE(RunningProgram::waitUntilGone(dialog));
    EXPECT_TRUE(IsWindowEnabled(program.window()));
    EXPECT_TRUE(showsOptions(program, 156, true));
    EXPECT_EQ(program.text(201), "1234");
    EXPECT_EQ(program.text(202), before);
    EXPECT_EQ(program.closeAndWait(), 0u);
}

TEST_F(ProgramDialogs, aRomChosenInTheFileDialogSetsTheMapAndHeader) {
    struct Case {
        const char* name;
        DWORD size;
        DWORD headerBase;
        unsigned char mapMode;
        int radio;  // the mode the window then shows
        bool header;
        const char* message;  // the message box's text, or nullptr
        const char* fileName = nullptr;  // in code page 1252; nullptr: a name the system picks
    };
    const Case cases[] = {
        // $8000 bytes: the HiROM location lies past the end.
        {"no copier header, LoROM location, $21", 0x8000, 0x7FC0, 0x21, 152, false, nullptr},
        {"copier header, LoROM location, $30", 0x8200, 0x200 + 0x7FC0, 0x30, 151, true, nullptr},
        {"copier header, HiROM location only, $35", 0x10200, 0x200 + 0xFFC0, 0x35, 154, true, nullptr},
        // Ends before the LoROM location's pair: everything past the end reads as 0.
        {"shorter than the LoROM location", 0x7000, 0x7FC0, 0x21, 156, false, "Cannot determine ROM memory map type."},
        // An en dash: byte $96 in code page 1252, a character of its own in Unicode.
        {"a name with an en dash", 0x8000, 0x7FC0, 0x30, 151, false, nullptr, "Zelda \x96 Parallel Worlds.sfc"},
    };
    storeDword("Options", kVramWithHeader);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string rom = writeRom(c.size, c.headerBase, c.mapMode, c.fileName);
        ASSERT_FALSE(rom.empty());
        storeDword("Options", kVramWithHeader);
        RunningProgram program;
        ASSERT_TRUE(program.window());
        PostMessageA(program.window(), WM_COMMAND, 1, 0);
        HWND dialog = program.waitForDialog("Open");
        ASSERT_TRUE(dialog);
        // The file-name box: a combo box in the explorer-style dialog, an edit in others.
        HWND name = GetDlgItem(dialog, 0x47C);
        if (!name) name = GetDlgItem(dialog, 0x480);
        ASSERT_TRUE(name);
        SendMessageTimeoutA(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(rom.c_str()), SMTO_ABORTIFHUNG, 10000,
                            nullptr);
        PostMessageA(dialog, WM_COMMAND, IDOK, 0);
        ASSERT_TRUE(RunningProgram::waitUntilGone(dialog));
        if (c.message) {
            HWND box = program.waitForDialog("Unknown ROM format...");
            ASSERT_TRUE(box);
            char text[128] = {};
            SendMessageTimeoutA(GetDlgItem(box, 0xFFFF), WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text),
                                SMTO_ABORTIFHUNG, 10000, nullptr);
            EXPECT_STREQ(text, c.message);
            EXPECT_FALSE(IsWindowEnabled(program.window()));
            PostMessageA(box, WM_COMMAND, IDOK, 0);
            ASSERT_TRUE(RunningProgram::waitUntilGone(box));
        }
        EXPECT_TRUE(waitUntil(showsOptions, program, c.radio, c.header));
        for (int radio = 150; radio <= 156; ++radio) EXPECT_EQ(program.isChecked(radio), radio == c.radio);
        EXPECT_EQ(program.isChecked(108), c.header);
        EXPECT_EQ(program.closeAndWait(), 0u);
    }
}

}  // namespace
}  // namespace zarvo::wintest
