// Settings through the registry: what a start makes of the stored values, what an exit saves.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "settings/options.h"
#include "tests/windows/program_under_test.h"

namespace zarvo::wintest {
namespace {

class Persistence : public ::testing::Test {
protected:
    void SetUp() override { removeSettings(); }
    void TearDown() override { removeSettings(); }
};

constexpr int kSnesField = 201;  // with the SNES side on the left
constexpr int kPcField = 202;

std::uint32_t startupOptions() { return packOptions(startupState()); }

// After a first run: its first window converted from the PC side.
std::uint32_t optionsAfterFirstRun() {
    ConversionState state = startupState();
    state.lastEditedPc = 1;
    return packOptions(state);
}

bool sameSize(HWND window, int templateId) {
    RECT outer = {};
    GetWindowRect(window, &outer);
    TemplateSize expected = templateSize(templateId);
    return outer.right - outer.left == expected.outer.cx && outer.bottom - outer.top == expected.outer.cy;
}

TEST_F(Persistence, firstRunCreatesTheKeyAndWritesOptionsDuringStartUp) {
    ASSERT_FALSE(settingsKeyExists());
    RunningProgram program;
    ASSERT_TRUE(program.window());

    // While it runs: only "Options", with the start-up values.
    std::optional<StoredValue> options = readValue("Options");
    ASSERT_TRUE(options);
    EXPECT_EQ(options->type, static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(options->bytes.size(), 4u);
    EXPECT_EQ(options->asDword(), startupOptions());
    EXPECT_FALSE(readValue("X"));
    EXPECT_FALSE(readValue("Y"));
    EXPECT_FALSE(readValue("LastConversion"));

    // The first window converts the first byte behind the copier header from the PC side.
    EXPECT_EQ(program.text(kPcField), "200");
    RECT outer = {};
    GetWindowRect(program.window(), &outer);
    POINT centred = centredCorner(outer);
    EXPECT_NEAR(outer.left, centred.x, 1);
    EXPECT_NEAR(outer.top, centred.y, 1);

    EXPECT_EQ(program.closeAndWait(), 0u);
    options = readValue("Options");
    ASSERT_TRUE(options);
    EXPECT_EQ(options->asDword(), optionsAfterFirstRun());
    std::optional<StoredValue> x = readValue("X");
    std::optional<StoredValue> y = readValue("Y");
    std::optional<StoredValue> text = readValue("LastConversion");
    ASSERT_TRUE(x && y && text);
    EXPECT_EQ(x->type, static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(static_cast<LONG>(x->asDword()), outer.left);
    EXPECT_EQ(static_cast<LONG>(y->asDword()), outer.top);
    EXPECT_EQ(text->type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(text->bytes, (std::vector<unsigned char>{'2', '0', '0', '\0'}));
}

// With a saved SNES-side text the state is saved back exactly as it was loaded.
TEST_F(Persistence, optionsWordLoadsUncorrectedAndIsSavedBack) {
    struct Case {
        DWORD stored;
        int templateId;
        bool topMost;
        int checkedRadio;  // 0: none of the seven, or no radio buttons in the layout
        bool header;
        DWORD saved;
    };
    const Case cases[] = {
        {0x02300FE3, 1000, true, 152, true, 0x02300FE3},
        // Bits 5 to 19 are never looked at.
        {0x02300003, 1000, true, 152, true, 0x02300FE3},
        // mapType 255 and the Small layout, all flags clear; the constant bits come back.
        {0xFF000000, 1003, false, 0, false, 0xFF000FE0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "Options 0x" << std::hex << c.stored);
        removeSettings();
        storeDword("Options", c.stored);
        storeText("LastConversion", "808000");
        RunningProgram program;
        ASSERT_TRUE(program.window());
        EXPECT_TRUE(sameSize(program.window(), c.templateId));
        EXPECT_EQ((GetWindowLongA(program.window(), GWL_EXSTYLE) & WS_EX_TOPMOST) != 0, c.topMost);
        EXPECT_EQ(program.text(kSnesField), "808000");
        if (c.templateId == 1000) {
            for (int radio = 150; radio <= 156; ++radio) EXPECT_EQ(program.isChecked(radio), radio == c.checkedRadio);
            EXPECT_EQ(program.isChecked(108), c.header);
            EXPECT_EQ(program.isChecked(109), c.topMost);
            EXPECT_FALSE(program.isChecked(110));
            EXPECT_FALSE(program.isChecked(113));
        }
        EXPECT_EQ(program.closeAndWait(), 0u);
        std::optional<StoredValue> options = readValue("Options");
        ASSERT_TRUE(options);
        EXPECT_EQ(options->asDword(), c.saved);
    }
}

TEST_F(Persistence, storedPositionIsUsedOnlyBelowTheLimit) {
    const LONG limit = positionLimitX();
    struct Case {
        LONG storedX;
        bool used;
    };
    const Case cases[] = {{limit - 1, true}, {limit, false}, {-1, false}, {0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE("X = " + std::to_string(c.storedX) + ", limitX = " + std::to_string(limit));
        removeSettings();
        storeDword("X", static_cast<DWORD>(c.storedX));
        storeDword("Y", 100);
        storeText("LastConversion", "8000");
        RunningProgram program;
        ASSERT_TRUE(program.window());
        RECT outer = {};
        GetWindowRect(program.window(), &outer);
        if (c.used) {
            EXPECT_EQ(outer.left, c.storedX);
            EXPECT_EQ(outer.top, 100);
        } else {
            // Either coordinate missing: the window stays where centring put it.
            POINT centred = centredCorner(outer);
            EXPECT_NEAR(outer.left, centred.x, 1);
            EXPECT_NEAR(outer.top, centred.y, 1);
        }
        EXPECT_EQ(program.closeAndWait(), 0u);
        std::optional<StoredValue> x = readValue("X");
        ASSERT_TRUE(x);
        EXPECT_EQ(static_cast<LONG>(x->asDword()), outer.left);
    }
}

TEST_F(Persistence, lastConversionOf300CharactersLoadsAsEmpty) {
    storeText("LastConversion", std::string(300, '8'));
    RunningProgram program;
    ASSERT_TRUE(program.window());
    // No saved text: the first-run default in the PC field.
    EXPECT_EQ(program.text(kPcField), "200");
    EXPECT_EQ(program.closeAndWait(), 0u);
    std::optional<StoredValue> text = readValue("LastConversion");
    ASSERT_TRUE(text);
    EXPECT_EQ(text->asText(), "200");
}

TEST_F(Persistence, aValueOfAnotherTypeIsTakenByteForByteWhenItFits) {
    const unsigned char options[] = {0xE3, 0x0F, 0x30, 0x02};  // 0x02300FE3
    storeValue("Options", REG_BINARY, options, sizeof options);
    storeDword("LastConversion", 0x00383038);  // the bytes of "808"
    RunningProgram program;
    ASSERT_TRUE(program.window());
    EXPECT_TRUE(sameSize(program.window(), 1000));
    EXPECT_TRUE(program.isChecked(152));
    EXPECT_EQ(program.text(kSnesField), "808");
    EXPECT_EQ(program.closeAndWait(), 0u);
    std::optional<StoredValue> saved = readValue("Options");
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->type, static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(saved->asDword(), 0x02300FE3u);
}

TEST_F(Persistence, aValueTooLongForItsBufferCountsAsMissing) {
    const unsigned char eightBytes[] = {0xE3, 0x0F, 0x30, 0x02, 0, 0, 0, 0};
    storeValue("Options", REG_BINARY, eightBytes, sizeof eightBytes);
    const unsigned long long x = 100;
    storeValue("X", REG_QWORD, &x, sizeof x);
    storeDword("Y", 100);
    storeText("LastConversion", "8000");
    RunningProgram program;
    ASSERT_TRUE(program.window());

    // "Options" was replaced during start-up by the start-up values.
    std::optional<StoredValue> options = readValue("Options");
    ASSERT_TRUE(options);
    EXPECT_EQ(options->type, static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(options->asDword(), startupOptions());
    // And "X" was no position.
    RECT outer = {};
    GetWindowRect(program.window(), &outer);
    POINT centred = centredCorner(outer);
    EXPECT_NEAR(outer.left, centred.x, 1);
    EXPECT_NEAR(outer.top, centred.y, 1);
    EXPECT_EQ(program.closeAndWait(), 0u);
}

}  // namespace
}  // namespace zarvo::wintest
