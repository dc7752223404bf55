// Running the program on Windows: CreateProcessW with the streams as inherited handles, the
// arguments in a command line that the C runtime splits as a command prompt's would be split.
#include "tests/cli/cli_runner_win32.h"

#include "tests/cli/cli_runner.h"

#include "rom/system_file.h"

namespace zarvo::clitest {

// Starts the program through CreateProcessW, with the tests' UTF-8 paths and arguments turned into
// UTF-16 on the way. Both runCli and Session go through startCli, which quotes the arguments and
// passes on three stream handles, and through waitForExit, where STILL_ACTIVE stands for time run
// out. runCli uses files and waits up to a minute, while a Session keeps its ends of two pipes
// until it is destroyed. textOf takes the carriage returns out of the output, so that tests
// compare the same text on every system.
std::wstring wideOf(const std::string& utf8) {
    if (utf8.empty()) return {};
    // The first call only measures: the two bytes C3 A9 need one UTF-16 unit. A size of 0 would
    // make the call fail, which is why empty text returns earlier.
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
    return wide;
}

std::string utf8Of(const std::wstring& wide) {
    if (wide.empty()) return {};
    // For CP_UTF8 the last two arguments have to be null, or the call fails.
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), n, nullptr, nullptr);
    return utf8;
}

std::wstring programPath() {
    wchar_t self[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring path(self, n);
    // Keeps the folder with its separator: C:\t\test.exe gives C:\t\zarvo-address-cli.exe. Without
    // a separator, npos + 1 wraps to 0 and the bare name is left.
    return path.substr(0, path.find_last_of(L"\\/") + 1) + L"zarvo-address-cli.exe";
}

namespace {

// One argument as the C runtime reads it back: in quotes when it holds a blank or a quote or
// is empty; a quote escaped, and the backslashes before a quote or the closing one doubled.
void appendArgument(std::wstring& line, const std::wstring& arg) {
    // Backslashes alone need no quotes, since they are special only before a quote.
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        line += arg;
        return;
    }
    line += L'"';
    // Backslashes are held back until the next character shows whether they must be doubled. One
    // backslash before a quote becomes 2 * 1 + 1 = 3, which reads back as one backslash and a
    // literal quote; before a letter it stays one.
    std::size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        line.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        line += c;
    }
    line.append(2 * backslashes, L'\\');
    line += L'"';
}

// Applied just to the handles meant for the program, so that a Session's own pipe ends are not
// inherited.
HANDLE inheritable(HANDLE handle) {
    SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    return handle;
}

HANDLE openForProgram(const std::string& path, DWORD access, DWORD disposition) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    // Sharing for reading, writing and deleting keeps this handle from barring other opens of the
    // same file.
    return CreateFileW(wideOf(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit,
                       disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// A file to write, or else a device such as the full one.
HANDLE openOutput(const std::string& path) {
    // CREATE_ALWAYS empties what an earlier run left. Where creating fails, the second try opens
    // what is already there.
    const HANDLE file = openForProgram(path, GENERIC_WRITE, CREATE_ALWAYS);
    return file != INVALID_HANDLE_VALUE ? file : openForProgram(path, GENERIC_WRITE, OPEN_EXISTING);
}

}  // namespace

std::wstring commandLineOf(const std::vector<std::string>& args) {
    std::wstring line;
    // The C runtime takes the first piece as the program's name, so the arguments must come after
    // it.
    appendArgument(line, programPath());
    for (const std::string& arg : args) {
        line += L' ';
        appendArgument(line, wideOf(arg));
    }
    return line;
}

// On success the caller owns both handles in process and has to close them.
bool startCli(const std::vector<std::string>& args, HANDLE in, HANDLE out, HANDLE err, DWORD flags,
              PROCESS_INFORMATION& process) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    // Without this flag the three handles below would be ignored.
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = inheritable(in);
    startup.hStdOutput = inheritable(out);
    startup.hStdError = inheritable(err);
    // CreateProcessW may write into the command line, so it gets a buffer of its own rather than a
    // constant.
    std::wstring line = commandLineOf(args);
    const std::wstring program = programPath();
    return CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, flags, nullptr, nullptr, &startup,
                          &process) != 0;
}

// A time of 0 just asks whether the program has ended.
DWORD waitForExit(const PROCESS_INFORMATION& process, DWORD milliseconds) {
    if (WaitForSingleObject(process.hProcess, milliseconds) != WAIT_OBJECT_0) return STILL_ACTIVE;
    DWORD code = STILL_ACTIVE;
    GetExitCodeProcess(process.hProcess, &code);
    return code;
}

int runCli(const std::vector<std::string>& args, const std::string& inPath, const std::string& outPath,
           const std::string& errPath) {
    const HANDLE in = openForProgram(inPath, GENERIC_READ, OPEN_EXISTING);
    const HANDLE out = openOutput(outPath);
    const HANDLE err = openOutput(errPath);
    int status = -1;
    PROCESS_INFORMATION process{};
    // startCli does not check its handles, so all three opens must have worked; otherwise the
    // status stays -1.
    if (in != INVALID_HANDLE_VALUE && out != INVALID_HANDLE_VALUE && err != INVALID_HANDLE_VALUE &&
        startCli(args, in, out, err, 0, process)) {
        const DWORD code = waitForExit(process, 60000);
        if (code == STILL_ACTIVE) {
            ADD_FAILURE() << "the program did not end within a minute";
            // TerminateProcess returns before the process is gone. The wait after it makes sure
            // its file handles are released before the fixture removes the folder.
            TerminateProcess(process.hProcess, 1);
            WaitForSingleObject(process.hProcess, INFINITE);
        } else {
            status = static_cast<int>(code);
        }
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    // Reached on every path, also when only some of the opens worked.
    for (HANDLE handle : {in, out, err})
        if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    return status;
}

// "a\r\nb" becomes "a\nb". A bare line feed is kept in the text, but counted, and one is enough to
// fail the test.
std::string textOf(const std::string& bytes, const char* stream) {
    std::string text;
    text.reserve(bytes.size());
    std::size_t bare = 0;
    for (std::size_t from = 0; from < bytes.size();) {
        const std::size_t lineEnd = bytes.find('\n', from);
        const std::size_t end = lineEnd == std::string::npos ? bytes.size() : lineEnd;
        // end > from keeps the look back inside the current line; for a line feed at position 0 it
        // would otherwise read before the text.
        const bool crlf = lineEnd != std::string::npos && end > from && bytes[end - 1] == '\r';
        if (lineEnd != std::string::npos && !crlf) ++bare;
        text.append(bytes, from, end - from - (crlf ? 1 : 0));
        // A last piece without a line feed is copied as it is and not counted as bare.
        if (lineEnd == std::string::npos) break;
        text += '\n';
        from = lineEnd + 1;
    }
    EXPECT_EQ(bare, 0u) << "line ends without their CR in " << stream;
    return text;
}

bool commandLineCarries(const std::string& text) {
    if (text.empty()) return true;
    // The strict flag makes malformed UTF-8 give 0, where wideOf would put replacement characters
    // in its place.
    const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                                      nullptr, 0);
    if (n == 0) return false;
    const std::wstring wide = wideOf(text);
    BOOL lossy = FALSE;
    // Without best-fit characters, a letter swapped for a similar one counts as lost instead of
    // carried. The converted bytes are not kept; lossy is the answer.
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr,
                        &lossy);
    return !lossy;
}

std::string nameBeyondAscii() {
    // Katakana where the code page has them, else letters and the euro sign of Windows-1252.
    for (const char* name : {"\xE3\x82\xB9\xE3\x83\xBC\xE3\x83\x91\xE3\x83\xBC", "Z\xC3\xBCrich \xE2\x82\xAC"})
        if (commandLineCarries(name)) return name;
    ADD_FAILURE() << "no name beyond ASCII in code page " << GetACP();
    return "ascii";
}

bool namesMayHoldQuotes() { return false; }

FullDevice fullDevice() {
    // Wine's drive Z: is the root of the Unix file system, with its device that is always full.
    const char* path = "Z:\\dev\\full";
    // The open only probes for the device. Where it fails, the empty path tells the caller that
    // there is none.
    const HANDLE device = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (device == INVALID_HANDLE_VALUE) return {};
    CloseHandle(device);
    return {path, systemfile::describe(ERROR_DISK_FULL)};
}

struct Session::State {
    PROCESS_INFORMATION process{};
    HANDLE toCli = nullptr;
    HANDLE fromCli = nullptr;
    bool started = false;
};

Session::Session(const std::vector<std::string>& args) : state_(new State) {
    HANDLE inRead, outWrite;
    // Pipes made with null attributes are not inheritable, so the ends kept here stay out of the
    // program; with a copy of its input's write end it would never see the end of that input.
    if (!CreatePipe(&inRead, &state_->toCli, nullptr, 0)) return;
    if (!CreatePipe(&state_->fromCli, &outWrite, nullptr, 0)) {
        CloseHandle(inRead);
        return;
    }
    const HANDLE nul = openOutput("NUL");
    state_->started = startCli(args, inRead, outWrite, nul, 0, state_->process);
    // Once these copies are closed, the output pipe breaks when the program ends, and receive()
    // returns at once instead of waiting out its time.
    for (HANDLE handle : {inRead, outWrite, nul}) CloseHandle(handle);
}

Session::~Session() {
    closeInput();
    if (state_->started) {
        // A program still running at this moment is ended by force, so a test that wants its exit
        // status calls wait() first.
        if (waitForExit(state_->process, 0) == STILL_ACTIVE) TerminateProcess(state_->process.hProcess, 1);
        CloseHandle(state_->process.hThread);
        CloseHandle(state_->process.hProcess);
    }
    if (state_->fromCli) CloseHandle(state_->fromCli);
    delete state_;
}

bool Session::started() const { return state_->started; }

bool Session::send(const std::string& bytes) {
    DWORD written = 0;
    return state_->toCli && WriteFile(state_->toCli, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
           written == bytes.size();
}

std::string Session::receive(std::chrono::milliseconds timeout) {
    // The pipe is looked at every 5 ms, because a plain read would block past the timeout. The
    // deadline is checked after the look, so even a timeout of 0 finds bytes already there.
    const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(timeout.count());
    for (;;) {
        DWORD available = 0;
        if (!PeekNamedPipe(state_->fromCli, nullptr, 0, nullptr, &available, nullptr)) return "";
        if (available > 0) {
            // Asking for no more than is available keeps ReadFile from blocking.
            std::string answer(available, '\0');
            DWORD got = 0;
            ReadFile(state_->fromCli, answer.data(), available, &got, nullptr);
            answer.resize(got);
            return answer;
        }
        if (GetTickCount64() >= deadline) return "";
        Sleep(5);
    }
}

void Session::closeInput() {
    if (state_->toCli) CloseHandle(state_->toCli);
    // Makes a second call, such as the destructor's, do nothing.
    state_->toCli = nullptr;
}

int Session::wait() {
    if (!state_->started) return -1;
    // The process handle stays open for the destructor, so wait() can be called again.
    const DWORD code = waitForExit(state_->process, 60000);
    return code == STILL_ACTIVE ? -1 : static_cast<int>(code);
}

}  // namespace zarvo::clitest
