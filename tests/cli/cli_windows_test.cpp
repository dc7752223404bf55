// What only Windows has: pipes whose reader goes away, Ctrl+C, the system's reasons for a file
// that cannot be read, and names in the ANSI code page.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "rom/system_file.h"
#include "tests/cli/cli_inputs.h"
#include "tests/cli/cli_runner.h"
#include "tests/cli/cli_runner_win32.h"

namespace zarvo::clitest {
namespace {

// A pipe whose ends the test holds; either end may go to the program.
struct Pipe {
    HANDLE read = nullptr;
    HANDLE write = nullptr;
    Pipe() { CreatePipe(&read, &write, nullptr, 0); }
    ~Pipe() {
        closeRead();
        closeWrite();
    }
    void closeRead() {
        if (read) CloseHandle(read);
        read = nullptr;
    }
    void closeWrite() {
        if (write) CloseHandle(write);
        write = nullptr;
    }
};

// Writes bytes (again and again when endless) into the pipe's end, which it takes and closes
// when done or when the program's end goes away.
class Feeder {
public:
    Feeder(HANDLE& pipe, std::string bytes, bool endless)
        : thread_([this, pipe, bytes = std::move(bytes), endless] { feed(pipe, bytes, endless); }) {
        pipe = nullptr;
    }
    ~Feeder() { thread_.join(); }
    // A write of 64 KiB has gone in, more than the pipe holds: the program has read some of it.
    bool programHasRead() const { return read_.load(); }

private:
    void feed(HANDLE pipe, const std::string& bytes, bool endless) {
        bool open = true;
        do {
            for (std::size_t done = 0; open && done < bytes.size();) {
                DWORD written = 0;
                const DWORD n = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1 << 16));
                open = WriteFile(pipe, bytes.data() + done, n, &written, nullptr) && written > 0;
                done += written;
                if (open && n == 1 << 16) read_.store(true);
            }
        } while (open && endless);
        CloseHandle(pipe);
    }

    std::atomic<bool> read_{false};
    std::thread thread_;
};

std::string readAll(HANDLE pipe) {
    std::string bytes;
    char buffer[1 << 16];
    DWORD got = 0;
    while (ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
    return bytes;
}

class Handle {
public:
    explicit Handle(HANDLE handle) : handle_(handle) {}
    ~Handle() {
        if (handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr) CloseHandle(handle_);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE get() const { return handle_; }

private:
    HANDLE handle_;
};

Handle openPath(const std::string& path, DWORD access, DWORD disposition, DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE) {
    return Handle(CreateFileW(wideOf(path).c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr));
}

// The program running, ended by the test when it has not ended by itself.
struct Child {
    PROCESS_INFORMATION process{};
    bool started = false;
    ~Child() {
        if (!started) return;
        if (waitForExit(process, 0) == STILL_ACTIVE) TerminateProcess(process.hProcess, 1);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
};

std::string messageFor(DWORD error) { return systemfile::describe(static_cast<int>(error)); }

TEST_F(Cli, aFailedWriteEndsTheRunAtOnceWithStatusOne) {
    const std::string big = file("big", oddLines(8 << 20));
    const FullDevice full = fullDevice();
    struct Case {
        std::vector<std::string> args;
        bool endlessInput;  // else the large file
        bool toFullDevice;  // else a pipe whose reader goes away after one byte
    } cases[] = {
        {{}, true, true},          {{}, true, false},          {{"--jobs", "1"}, false, true},
        {{}, false, true},         {{"--json"}, false, false}, {{"--jobs", "1", "--json"}, false, false},
    };
    for (const Case& c : cases) {
        if (c.toFullDevice && full.path.empty()) continue;
        SCOPED_TRACE(std::string(c.endlessInput ? "endless input" : "a large file") + " to " +
                     (c.toFullDevice ? "a full disk" : "a reader that goes away") + ", " +
                     (c.args.empty() ? "" : c.args[0]));
        const auto start = std::chrono::steady_clock::now();
        Pipe input, output;
        const Handle bigFile = openPath(big, GENERIC_READ, OPEN_EXISTING);
        const Handle device = c.toFullDevice ? openPath(full.path, GENERIC_WRITE, OPEN_EXISTING) : Handle(nullptr);
        const std::string errPath = dir_ + "/err";
        std::vector<std::string> reasons;
        {
            const Handle err = openPath(errPath, GENERIC_WRITE, CREATE_ALWAYS);
            Child child;
            child.started = startCli(c.args, c.endlessInput ? input.read : bigFile.get(),
                                   c.toFullDevice ? device.get() : output.write, err.get(), 0, child.process);
            ASSERT_TRUE(child.started);
            input.closeRead();
            output.closeWrite();
            Feeder feeder(input.write, "808000\n", c.endlessInput);
            if (!c.toFullDevice) {
                char first;
                DWORD got = 0;
                EXPECT_TRUE(ReadFile(output.read, &first, 1, &got, nullptr));
                output.closeRead();
                // Windows says the pipe is being closed, Wine that it is broken.
                reasons = {messageFor(ERROR_NO_DATA), messageFor(ERROR_BROKEN_PIPE)};
            } else {
                reasons = {full.reason};
            }
            const DWORD status = waitForExit(child.process, 20000);
            EXPECT_EQ(status, 1u);
        }
        const std::string err = textOf(readFile(errPath), "standard error");
        EXPECT_TRUE(std::any_of(reasons.begin(), reasons.end(), [&](const std::string& reason) {
            return err == "zarvo-address-cli: cannot write the output: " + reason + "\n";
        })) << err;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    }
}

// Ctrl+C as the console sends it: to every process attached to the program's console, which the
// test joins for that moment (and ignores the event itself).
BOOL WINAPI ignoreControlEvent(DWORD) { return TRUE; }

bool pressControlC(const PROCESS_INFORMATION& process) {
    FreeConsole();
    // A new console takes a moment to come up.
    for (int tries = 0; !AttachConsole(process.dwProcessId); ++tries) {
        if (waitForExit(process, 0) != STILL_ACTIVE) return true;  // the run is over: nothing to press
        if (tries == 200) return false;
        Sleep(10);
    }
    SetConsoleCtrlHandler(ignoreControlEvent, TRUE);
    const bool sent = GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0) != 0;
    // The event reaches the console's processes on threads of their own: leave it time to.
    Sleep(50);
    FreeConsole();
    return sent;
}

// The program on a console of its own, with its streams the handles given.
bool startOnConsole(Child& child, const std::vector<std::string>& args, HANDLE in, HANDLE out) {
    const Handle nul = openPath("NUL", GENERIC_WRITE, OPEN_EXISTING);
    child.started = startCli(args, in, out, nul.get(), CREATE_NEW_CONSOLE, child.process);
    return child.started;
}

// The place in a file that the program's handle and the test's share, read without moving it:
// SetFilePointerEx reads the place and sets it again, which undoes a read of the program's that
// falls between the two (the program then reads those lines twice).
long long sharedPlace(HANDLE file) {
    struct {
        LONG_PTR status;
        ULONG_PTR information;
    } io{};  // IO_STATUS_BLOCK
    LARGE_INTEGER place{};
    using Query = LONG(WINAPI*)(HANDLE, void*, void*, ULONG, int);
    static const auto query = reinterpret_cast<Query>(
        reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationFile")));
    constexpr int kFilePositionInformation = 14;
    return query && query(file, &io, &place, sizeof place, kFilePositionInformation) >= 0 ? place.QuadPart : 0;
}

// Waits until the program reads its input, so that it handles Ctrl+C (it sets its handler first):
// for a file, the place in it that the program's handle and the test's share; for a pipe, more
// written than the pipe holds.
void waitUntilReading(const PROCESS_INFORMATION& process, HANDLE file, const Feeder* feeder) {
    for (int tries = 0; tries < 1000 && waitForExit(process, 0) == STILL_ACTIVE; ++tries) {
        if (feeder ? feeder->programHasRead() : sharedPlace(file) > 0) return;
        Sleep(10);
    }
}

TEST_F(Cli, controlCEndsTheRunAfterAWholeLineAndWithTheStatusOfControlC) {
    const std::string inPath = file("lines.txt", linesToInterrupt(200000));  // 1.4 MB: the parallel path
    const std::string outPath = dir_ + "/interrupted";
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("random seed " + std::to_string(seed));
    std::mt19937 random(seed);
    // One run as it goes without Ctrl+C (to time it from when it reads), then runs with Ctrl+C at
    // random moments.
    std::chrono::microseconds took{};
    const auto runOnce = [&](const InterruptedRun& way, long delayMicroseconds) {
        Pipe input;
        const Handle file = openPath(inPath, GENERIC_READ, OPEN_EXISTING);
        const Handle out = openPath(outPath, GENERIC_WRITE, CREATE_ALWAYS);
        Child child;
        if (!startOnConsole(child, way.args, way.throughPipe ? input.read : file.get(), out.get())) return DWORD{0};
        input.closeRead();
        Feeder feeder(input.write, way.throughPipe ? readFile(inPath) : "", false);
        waitUntilReading(child.process, file.get(), way.throughPipe ? &feeder : nullptr);
        const auto start = std::chrono::steady_clock::now();
        if (delayMicroseconds >= 0) {
            std::this_thread::sleep_for(std::chrono::microseconds(delayMicroseconds));
            EXPECT_TRUE(pressControlC(child.process));
        }
        const DWORD status = waitForExit(child.process, 60000);
        took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
        return status;
    };
    int cut = 0;
    for (const InterruptedRun& way : kInterruptedRuns) {
        ASSERT_EQ(runOnce(way, -1), 0u);
        const std::chrono::microseconds whileReading = took;
        const std::string whole = readFile(outPath);
        for (int k = 0; k < 4; ++k) {
            const long delay = static_cast<long>(random() % (whileReading.count() + 1));
            const DWORD status = runOnce(way, delay);
            const std::string out = readFile(outPath);
            const std::string what = (way.args.empty() ? "" : way.args[0]) + " after " + std::to_string(delay) + " us";
            // A run may end before Ctrl+C comes.
            if (!(status == 0 && out == whole)) {
                EXPECT_EQ(status, static_cast<DWORD>(STATUS_CONTROL_C_EXIT)) << what;
                ++cut;
            }
            EXPECT_TRUE(out.empty() || out.back() == '\n') << what;
            const auto differs = std::mismatch(out.begin(), out.begin() + std::min(out.size(), whole.size()), whole.begin());
            EXPECT_TRUE(out.size() <= whole.size() && differs.first == out.end())
                << what << ": " << out.size() << " bytes of " << whole.size() << ", the first different one at "
                << differs.first - out.begin();
        }
    }
    EXPECT_GT(cut, 0);
}

TEST_F(Cli, controlCEndsAWaitForInputAtOnceAndLetsAWriteFinish) {
    // Waiting for a line: the answers so far, and the end at once.
    {
        Pipe input, output;
        Child child;
        ASSERT_TRUE(startOnConsole(child, {}, input.read, output.write));
        input.closeRead();
        output.closeWrite();
        DWORD written = 0;
        ASSERT_TRUE(WriteFile(input.write, "808000\n", 7, &written, nullptr));
        char answer[256];
        DWORD got = 0;
        ASSERT_TRUE(ReadFile(output.read, answer, sizeof answer, &got, nullptr));
        EXPECT_EQ(std::string(answer, got), "000000\tSNES LoROM $80:8000\tPC File Address $00:0000\r\n");
        ASSERT_TRUE(pressControlC(child.process));
        EXPECT_EQ(waitForExit(child.process, 5000), static_cast<DWORD>(STATUS_CONTROL_C_EXIT));
        EXPECT_EQ(readAll(output.read), "");
    }
    // Writing to a reader that does not read: the write goes on until it is read, and the
    // output ends with a whole line; a second Ctrl+C ends the run at once.
    const std::string inPath = file("lines.txt", linesToInterrupt(300000));
    for (const std::string jobs : {"1", "4"}) {
        for (const bool twice : {false, true}) {
            SCOPED_TRACE("--jobs " + jobs + (twice ? ", Ctrl+C twice" : ""));
            Pipe output;
            const Handle in = openPath(inPath, GENERIC_READ, OPEN_EXISTING);
            Child child;
            ASSERT_TRUE(startOnConsole(child, {"--jobs", jobs}, in.get(), output.write));
            output.closeWrite();
            waitUntilReading(child.process, in.get(), nullptr);
            Sleep(200);  // long enough to fill the pipe
            ASSERT_TRUE(pressControlC(child.process));
            if (twice) {
                ASSERT_TRUE(pressControlC(child.process));
                EXPECT_EQ(waitForExit(child.process, 5000), static_cast<DWORD>(STATUS_CONTROL_C_EXIT));
                continue;
            }
            EXPECT_EQ(waitForExit(child.process, 500), static_cast<DWORD>(STILL_ACTIVE));
            const std::string out = readAll(output.read);
            EXPECT_EQ(waitForExit(child.process, 5000), static_cast<DWORD>(STATUS_CONTROL_C_EXIT));
            EXPECT_FALSE(out.empty());
            EXPECT_EQ(out.substr(out.size() - std::min<std::size_t>(out.size(), 2)), "\r\n");
        }
    }
}

TEST_F(Cli, detectSaysWhyAFileCouldNotBeRead) {
    const std::string locked = file("locked.smc", std::string(0x8000, '\0'));
    const Handle holder = openPath(locked, GENERIC_READ, OPEN_EXISTING, 0);  // shared with no one
    ASSERT_NE(holder.get(), INVALID_HANDLE_VALUE);
    struct Case {
        std::string path;
        std::string reason;
    } cases[] = {
        {dir_ + "\\missing.smc", messageFor(ERROR_FILE_NOT_FOUND)},
        {dir_ + "\\no folder\\x.smc", messageFor(ERROR_PATH_NOT_FOUND)},
        {dir_, messageFor(ERROR_ACCESS_DENIED)},
        {"NUL", "not a regular file"},
        {locked, messageFor(ERROR_SHARING_VIOLATION)},
        // Control characters in a name are shown, not sent to the console.
        {dir_ + "\\missing \x1B]0;title\x07", messageFor(ERROR_INVALID_NAME)},  // no name holds them
    };
    for (const Case& c : cases)
        for (bool json : {false, true}) {
            const Outcome r = json ? run({"--json", "--detect", c.path}) : run({"--detect", c.path});
            EXPECT_EQ(r.status, 1) << c.path;
            EXPECT_EQ(r.out, "");
            std::string shown = c.path;
            if (const std::size_t at = shown.find("\x1B]0;title\x07"); at != std::string::npos)
                shown.replace(at, 11, "\\x1B]0;title\\x07");
            EXPECT_EQ(r.err, "zarvo-address-cli: " + shown + ": Could not access ROM! (" + c.reason + ")\n");
        }
}

TEST(CliProgram, itsManifestAsksForLongPaths) {
    // Wine opens them anyway; Windows only for a program whose manifest says it can take them.
    const HMODULE program = LoadLibraryExW(programPath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(program, nullptr);
    const HRSRC found = FindResourceW(program, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));  // RT_MANIFEST
    ASSERT_NE(found, nullptr);
    const std::string manifest(static_cast<const char*>(LockResource(LoadResource(program, found))),
                               SizeofResource(program, found));
    EXPECT_NE(manifest.find(">true</longPathAware>"), std::string::npos) << manifest;
    EXPECT_NE(manifest.find("level=\"asInvoker\""), std::string::npos);
    FreeLibrary(program);
}

// A 32 KiB LoROM image (map mode $30) under each name given in UTF-8 (made in UTF-16, as Explorer
// names files): the command line gives the path to the program in the ANSI code page, and it opens.
class CliNames : public Cli {
protected:
    void expectNamesOpen(const std::vector<std::string>& names) {
        for (const std::string& name : names) {
            ASSERT_TRUE(commandLineCarries(name)) << name << " in code page " << GetACP();
            const std::string path = file(name, romImage(0x8000, 0x7FC0, 0x30, false));
            const Outcome r = run({"--detect", path, "--json"});
            EXPECT_EQ(r.status, 0) << name << ": " << r.err;
            EXPECT_EQ(r.out.rfind("{\"file\":\"" + jsonText(path) + "\",\"copierHeader\":false,\"map\":\"lorom80\",", 0), 0u)
                << r.out;
        }
    }
};

TEST_F(CliNames, namesWithCodePage1252LettersOpen) {
    if (GetACP() != 1252) GTEST_SKIP() << "the ANSI code page here is " << GetACP();
    // Bytes $80, $92 and $96 have no counterpart at the same place in Unicode; $E9 has.
    expectNamesOpen({"\xE2\x82\xAC" "uro.smc", "Link\xE2\x80\x99s Quest.sfc", "Zelda \xE2\x80\x93 Parallel Worlds.sfc",
                     "caf\xC3\xA9.smc"});
}

// ctest runs this one with LANG=ja_JP.UTF-8 and ZARVO_EXPECT_ACP=932, which gives code page 932.
TEST_F(CliNames, japaneseNamesOpenAndTextsCountCharactersUnderCodePage932) {
    char expected[16] = {};
    const bool required = GetEnvironmentVariableA("ZARVO_EXPECT_ACP", expected, sizeof expected) > 0;
    if (GetACP() != 932) {
        if (required) FAIL() << "code page " << GetACP() << " instead of " << expected;
        GTEST_SKIP() << "the ANSI code page here is " << GetACP();
    }
    // Kana and kanji, and a katakana whose second byte is '\\' ($5C) in code page 932.
    expectNamesOpen({"\xE3\x82\xBC\xE3\x83\xAB\xE3\x83\x80\xE3\x81\xAE\xE4\xBC\x9D\xE8\xAA\xAC.sfc",
                     "\xE3\x82\xBD\xE3\x83\x95\xE3\x83\x88 \xE8\xA1\xA8.smc"});
    // Nine characters of two bytes in the code page (full-width katakana) or of one (half-width)
    // are nine characters, as in UTF-8: the digits after them count.
    const std::string ram12 = "000C25\tSNES RAM $7E:0012\tZSNES ZST $00:0C25\n";
    std::string fullWidth, halfWidth;
    for (int i = 0; i < 9; ++i) {
        fullWidth += "\xE3\x82\xA2";  // U+30A2
        halfWidth += "\xEF\xBD\xB1";  // U+FF71
    }
    for (const std::string& text : {fullWidth, halfWidth}) {
        ASSERT_TRUE(commandLineCarries(text));
        const Outcome r = run({"--json", text + "12"});
        EXPECT_EQ(r.out.rfind("{\"input\":\"" + text + "12\",", 0), 0u) << r.out;
        EXPECT_NE(r.out.find("\"field\":\"000C25\""), std::string::npos) << r.out;
        EXPECT_EQ(run({text + "12"}).out, ram12);
    }
}

}  // namespace
}  // namespace zarvo::clitest
