// The ROM file layer and what only Windows has: device names that are no file, and names in
// the ANSI code page, as the file dialog gives them.
#include "tests/rom/rom_file_fixture.h"

#include <windows.h>

#include "rom/detect.h"

namespace zarvo {

std::vector<PathCase> platformPathCases(const fs::path&, const fs::path&) {
    std::vector<PathCase> cases;
    cases.push_back({"a device", [] { return std::string("NUL"); }, false});
    cases.push_back({"the console", [] { return std::string("CON"); }, false});
    return cases;
}

namespace {

// A 32 KiB LoROM image (map mode $30) written under a name given in UTF-16, as Explorer would
// save it; the path comes back in the ANSI code page, as GetOpenFileNameA returns it.
std::string writeNamedImage(const fs::path& dir, const std::wstring& name) {
    const std::wstring path = dir.wstring() + L"\\" + name;
    std::vector<unsigned char> image(0x8000, 0);
    image[0x7FD5] = 0x30;
    image[0x7FDC] = 0xCB;  // complement $EDCB
    image[0x7FDD] = 0xED;
    image[0x7FDE] = 0x34;  // checksum $1234
    image[0x7FDF] = 0x12;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(file, image.data(), static_cast<DWORD>(image.size()), &written, nullptr);
    CloseHandle(file);
    EXPECT_EQ(written, image.size());

    BOOL lossy = FALSE;
    const int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, path.c_str(), -1, nullptr, 0, nullptr, &lossy);
    std::string ansi(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, path.c_str(), -1, ansi.data(), n, nullptr, &lossy);
    EXPECT_FALSE(lossy) << "the name has no form in code page " << GetACP();
    ansi.resize(ansi.size() - 1);
    return ansi;
}

void expectOpensAndDetects(const std::string& ansiPath) {
    RomFile reader;
    ASSERT_TRUE(reader.open(ansiPath.c_str())) << ansiPath;
    EXPECT_EQ(reader.size(), 0x8000u);
    const DetectionResult result = detectRom(reader);
    EXPECT_FALSE(result.copierHeader);
    EXPECT_EQ(result.mapType, LoRom80) << ansiPath;
    EXPECT_TRUE(reader.close());
}

TEST_F(romFile, namesWithCodePage1252LettersOpenAndDetect) {
    if (GetACP() != 1252) GTEST_SKIP() << "the ANSI code page here is " << GetACP();
    // Bytes $80, $92 and $96 have no counterpart at the same place in Unicode; $E9 has.
    const std::wstring names[] = {
        L"\u20ACuro.smc",                     // euro sign, $80
        L"Link\u2019s Quest.sfc",             // right single quotation mark, $92
        L"Zelda \u2013 Parallel Worlds.sfc",  // en dash, $96
        L"caf\u00E9.smc",                     // e acute, $E9
        L"\u0152uvre \u2014 \u2122 \u00FF.smc",  // $8C, $97, $99, $FF
    };
    for (const std::wstring& name : names) expectOpensAndDetects(writeNamedImage(dir, name));
}

// ctest runs this one with LANG=ja_JP.UTF-8 and ZARVO_EXPECT_ACP=932, which gives code page 932.
TEST_F(romFile, japaneseNamesOpenAndDetectUnderCodePage932) {
    char expected[16] = {};
    const bool required = GetEnvironmentVariableA("ZARVO_EXPECT_ACP", expected, sizeof expected) > 0;
    if (GetACP() != 932) {
        if (required) FAIL() << "code page " << GetACP() << " instead of " << expected;
        GTEST_SKIP() << "the ANSI code page here is " << GetACP();
    }
    // Kana and kanji, and a katakana whose second byte is '\\' ($5C) in code page 932.
    const std::wstring names[] = {
        L"\u30BC\u30EB\u30C0\u306E\u4F1D\u8AAC.sfc",
        L"\u30BD\u30D5\u30C8 \u8868.smc",
    };
    for (const std::wstring& name : names) expectOpensAndDetects(writeNamedImage(dir, name));
}

// The library's paths are UTF-8: a name that no ANSI code page holds opens all the same, and the
// system's message for a failure comes in UTF-8 too.
TEST_F(romFile, utf8PathsOpenWhateverTheCodePage) {
    const std::wstring name = L"\u30BC\u30EB\u30C0 \u00E9\u20AC \U0001F3AE.sfc";
    const std::wstring path = dir.wstring() + L"\\" + name;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(file, "\xCD\xAB\x01", 3, &written, nullptr);
    CloseHandle(file);
    const int n = WideCharToMultiByte(CP_UTF8, 0, path.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, path.c_str(), -1, utf8.data(), n, nullptr, nullptr);
    utf8.resize(utf8.size() - 1);

    ASSERT_TRUE(reader.openUtf8(utf8.c_str())) << reader.error();
    EXPECT_EQ(reader.size(), 3u);
    EXPECT_EQ(readWord(reader, 0), 0xABCDu);
    EXPECT_TRUE(reader.close());

    EXPECT_FALSE(reader.openUtf8((utf8 + ".missing").c_str()));
    EXPECT_EQ(reader.error(), ERROR_FILE_NOT_FOUND);
    const std::string message = systemfile::describe(reader.error());
    EXPECT_FALSE(message.empty());
    EXPECT_NE(message.back(), '\n');
    EXPECT_FALSE(reader.openUtf8("bad \xC3 UTF-8.sfc"));
    EXPECT_EQ(reader.error(), ERROR_NO_UNICODE_TRANSLATION);
}

}  // namespace
}  // namespace zarvo
