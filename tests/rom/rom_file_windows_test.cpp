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
    ASSERT_TRUE(openRomFile(ansiPath.c_str())) << ansiPath;
    EXPECT_EQ(romFileSize(), 0x8000u);
    const DetectionResult result = detectOpenRom();
    EXPECT_FALSE(result.copierHeader);
    EXPECT_EQ(result.mapType, LoRom80) << ansiPath;
    EXPECT_TRUE(closeRomFile());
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

}  // namespace
}  // namespace zarvo
