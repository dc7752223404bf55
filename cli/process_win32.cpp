// The command-line converter's system on Windows: the standard handles, Ctrl+C and Ctrl+Break,
// the processors of the process's affinity, the system's messages.
//
// Text goes out as Windows programs write it: to a file or a pipe as UTF-8 with every line end
// CRLF, as the C runtime's text mode writes text and as Notepad, type, more and findstr read
// it; to a console as its characters (WriteConsoleW), whatever the console's code page.
// Standard input is read as UTF-8, as on POSIX; from a console, the characters typed
// (ReadConsoleW), with Ctrl+Z at the start of a line as the end of the input.
//
// Ctrl+C and Ctrl+Break come on a thread of their own (SetConsoleCtrlHandler). The handler
// records the stop request, then cancels a read of standard input that waits (CancelSynchronousIo)
// until the read has returned; the reader marks itself waiting before it looks at the request,
// so no read can start to wait for ever after the request came. Error numbers are the system's
// own (GetLastError), which errorText describes.
#include "cli/process.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/text.h"
#include "rom/system_file.h"

namespace zarvo::cli {

namespace {

// -1 with errno set to the system's error. 0 and EINTR's number (ERROR_TOO_MANY_OPEN_FILES,
// which no read or write gives) would read as no error and as a stop.
long failure(DWORD error) {
    errno = error == 0 || error == EINTR ? ERROR_GEN_FAILURE : static_cast<int>(error);
    return -1;
}

long interrupted() {
    errno = EINTR;
    return -1;
}

bool isConsole(HANDLE handle) {
    DWORD mode = 0;
    return GetConsoleMode(handle, &mode) != 0;
}

// Bytes of a code page to UTF-16: what a code page lacks, and bytes that are no UTF-8, become
// the system's replacement characters.
std::wstring toWide(UINT codePage, std::string_view text) {
    if (text.empty()) return {};
    const int n = MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(std::max(n, 0)), L'\0');
    if (n > 0) MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
    return wide;
}

std::string toUtf8(std::wstring_view text) {
    if (text.empty()) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                      nullptr);
    std::string bytes(static_cast<std::size_t>(std::max(n, 0)), '\0');
    if (n > 0)
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), n, nullptr, nullptr);
    return bytes;
}

// Text to a standard handle: see the top of the file.
class TextWriter {
public:
    explicit TextWriter(DWORD which) : handle_(GetStdHandle(which)), console_(isConsole(handle_)) {}

    long write(const char* bytes, std::size_t n) { return console_ ? writeConsole(bytes, n) : writeFile(bytes, n); }

private:
    static constexpr std::size_t kStage = 64 << 10;  // bytes taken at a time; with CRs up to twice that

    bool writeAll(const char* bytes, std::size_t n);
    long writeFile(const char* bytes, std::size_t n);
    long writeConsole(const char* bytes, std::size_t n);

    HANDLE handle_;
    bool console_;
    std::unique_ptr<char[]> staged_;
    std::string cut_;  // the start of a UTF-8 sequence at the end of the last write to a console
};

bool TextWriter::writeAll(const char* bytes, std::size_t n) {
    while (n > 0) {
        DWORD written = 0;
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(n, 1 << 30));
        if (!WriteFile(handle_, bytes, want, &written, nullptr)) return false;
        if (written == 0) {
            SetLastError(ERROR_WRITE_FAULT);
            return false;
        }
        bytes += written;
        n -= written;
    }
    return true;
}

long TextWriter::writeFile(const char* bytes, std::size_t n) {
    if (!staged_) staged_.reset(new char[2 * kStage]);
    for (std::size_t done = 0; done < n;) {
        const char* p = bytes + done;
        const std::size_t take = std::min(n - done, kStage);
        const char* const end = p + take;
        char* o = staged_.get();
        while (p < end) {
            const auto* lineEnd = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
            const char* const stop = lineEnd ? lineEnd : end;
            std::memcpy(o, p, static_cast<std::size_t>(stop - p));
            o += stop - p;
            if (!lineEnd) break;
            *o++ = '\r';
            *o++ = '\n';
            p = lineEnd + 1;
        }
        // After a failure nothing more is written (Output), so what went out of this piece
        // does not matter.
        if (!writeAll(staged_.get(), static_cast<std::size_t>(o - staged_.get()))) return failure(GetLastError());
        done += take;
    }
    return static_cast<long>(n);
}

long TextWriter::writeConsole(const char* bytes, std::size_t n) {
    cut_.append(bytes, n);
    // A sequence cut off at the end waits for its rest, so that it shows as one character.
    const auto* p = reinterpret_cast<const unsigned char*>(cut_.data());
    std::size_t whole = cut_.size();
    for (std::size_t back = 1; back <= 3 && back <= cut_.size(); ++back) {
        const unsigned char c = p[cut_.size() - back];
        if (c < 0x80) break;
        if (c >= 0xC0) {
            if (utf8SequenceLength(p + cut_.size() - back, back) < 0) whole -= back;
            break;
        }
    }
    const std::wstring text = toWide(CP_UTF8, std::string_view(cut_.data(), whole));
    cut_.erase(0, whole);
    constexpr std::size_t kPiece = 8 << 10;  // characters a call: large writes to a console may fail
    for (std::size_t done = 0; done < text.size();) {
        DWORD written = 0;
        const DWORD want = static_cast<DWORD>(std::min(text.size() - done, kPiece));
        if (!WriteConsoleW(handle_, text.data() + done, want, &written, nullptr)) return failure(GetLastError());
        if (written == 0) return failure(ERROR_WRITE_FAULT);
        done += written;
    }
    return static_cast<long>(n);
}

class StandardOutput final : public ByteSink {
public:
    long write(const char* bytes, std::size_t n) override { return writer_.write(bytes, n); }

private:
    TextWriter writer_{STD_OUTPUT_HANDLE};
};

// The thread that catchStopSignals ran on, which reads standard input; whether it waits in a
// read now; the stop request as an event, for a console read that Ctrl+C ended to wait for.
HANDLE readingThread = nullptr;
std::atomic<bool> readWaiting{false};
HANDLE stopEvent = nullptr;

// Starts a read that may wait: false, without calling it, once a stop is requested; the
// handler cancels the read while it waits.
bool beginWait() {
    readWaiting.store(true, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_seq_cst);  // pairs with the handler's
    if (!stopRequested()) return true;
    readWaiting.store(false, std::memory_order_relaxed);
    return false;
}

void endWait() { readWaiting.store(false, std::memory_order_seq_cst); }

BOOL WINAPI onControlEvent(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
    // A second one ends the process at once, as Windows's own handler would.
    if (stopRequested()) ExitProcess(STATUS_CONTROL_C_EXIT);
    requestStop(event == CTRL_C_EVENT ? SIGINT : SIGBREAK);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (stopEvent) SetEvent(stopEvent);
    // A read cancelled before it starts to wait is not cancelled at all: again until it is over.
    while (readWaiting.load(std::memory_order_seq_cst)) {
        CancelSynchronousIo(readingThread);
        Sleep(1);
    }
    return TRUE;
}

class StandardInput final : public ByteSource {
public:
    long read(char* buffer, std::size_t n) override {
        if (!opened_) {
            handle_ = GetStdHandle(STD_INPUT_HANDLE);
            console_ = isConsole(handle_);
            opened_ = true;
        }
        return console_ ? readConsole(buffer, n) : readFile(buffer, n);
    }

private:
    long readFile(char* buffer, std::size_t n);
    long readConsole(char* buffer, std::size_t n);
    long typeLine();

    HANDLE handle_ = nullptr;
    bool opened_ = false;
    bool console_ = false;
    bool ended_ = false;             // Ctrl+Z was typed
    std::string typed_;              // what was typed and not yet read, in UTF-8
    wchar_t highSurrogate_ = L'\0';  // the first half of a pair that a read cut off
};

long StandardInput::readFile(char* buffer, std::size_t n) {
    if (!beginWait()) return interrupted();
    DWORD got = 0;
    const BOOL ok = ReadFile(handle_, buffer, static_cast<DWORD>(std::min<std::size_t>(n, 1 << 30)), &got, nullptr);
    const DWORD error = ok ? 0 : GetLastError();
    endWait();
    if (ok) return static_cast<long>(got);
    if (error == ERROR_BROKEN_PIPE) return 0;  // the writer closed its end of the pipe
    if (error == ERROR_OPERATION_ABORTED && stopRequested()) return interrupted();
    return failure(error);
}

long StandardInput::readConsole(char* buffer, std::size_t n) {
    while (typed_.empty()) {
        if (ended_) return 0;
        if (const long status = typeLine(); status <= 0) return status;
    }
    const std::size_t take = std::min(n, typed_.size());
    std::memcpy(buffer, typed_.data(), take);
    typed_.erase(0, take);
    return static_cast<long>(take);
}

// One read of the console into typed_: 1 when something came, otherwise what read gives.
long StandardInput::typeLine() {
    wchar_t wide[1024];
    std::size_t have = 0;
    if (highSurrogate_) wide[have++] = highSurrogate_;
    highSurrogate_ = L'\0';
    if (!beginWait()) return interrupted();
    DWORD got = 0;
    const BOOL ok = ReadConsoleW(handle_, wide + have, static_cast<DWORD>(std::size(wide) - have), &got, nullptr);
    const DWORD error = GetLastError();
    endWait();
    if (!ok) return error == ERROR_OPERATION_ABORTED && stopRequested() ? interrupted() : failure(error);
    if (got == 0) {
        // Ctrl+C ends a console read with nothing; its handler runs on another thread.
        if (error != ERROR_OPERATION_ABORTED) return 0;
        WaitForSingleObject(stopEvent, 100);
        return stopRequested() ? interrupted() : 1;
    }
    have += got;
    if (wide[0] == 0x1A) {
        ended_ = true;
        return 0;
    }
    if (IS_HIGH_SURROGATE(wide[have - 1])) highSurrogate_ = wide[--have];
    typed_ = toUtf8(std::wstring_view(wide, have));
    return 1;
}

}  // namespace

char** argumentsInUtf8(int argc, char** argv) {
    static std::vector<std::string> texts;
    static std::vector<char*> pointers;
    texts.clear();
    for (int i = 0; i < argc; ++i) texts.push_back(toUtf8(toWide(CP_ACP, argv[i])));
    pointers.clear();
    for (std::string& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers.data();
}

ByteSink& standardOutput() {
    static StandardOutput sink;
    return sink;
}

ByteSource& standardInput() {
    static StandardInput source;
    return source;
}

void useSystemLineEnds(std::string& text) {
    const auto lineEnds = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    if (lineEnds == 0) return;
    std::string crlf;
    crlf.reserve(text.size() + lineEnds);
    for (const char c : text) {
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    text = std::move(crlf);
}

void writeStandardError(std::string_view text) {
    static TextWriter writer(STD_ERROR_HANDLE);
    writer.write(text.data(), text.size());
}

void catchStopSignals() {
    if (readingThread) return;
    DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &readingThread, 0, FALSE,
                    DUPLICATE_SAME_ACCESS);
    stopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    SetConsoleCtrlHandler(onControlEvent, TRUE);
}

// What Windows's own handler of Ctrl+C and Ctrl+Break ends a process with; a command prompt
// running a batch file asks then whether to end it too.
void endAsSignal(int) { ExitProcess(STATUS_CONTROL_C_EXIT); }

bool standardInputIsFileOfAtLeast(std::size_t bytes) {
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    LARGE_INTEGER size, at, zero{};
    if (GetFileType(input) != FILE_TYPE_DISK || !GetFileSizeEx(input, &size) ||
        !SetFilePointerEx(input, zero, &at, FILE_CURRENT))
        return false;
    return size.QuadPart - at.QuadPart >= static_cast<LONGLONG>(bytes);
}

// A pipe is read line by line here: whether a read would wait is not asked of Windows.
std::size_t standardInputPipeCapacity() { return 0; }

std::size_t usableProcessors() {
    DWORD_PTR process = 0, system = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0)
        return static_cast<std::size_t>(std::popcount(process));
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return std::max<std::size_t>(1, info.dwNumberOfProcessors);
}

std::string errorText(int error) { return systemfile::describe(error); }

}  // namespace zarvo::cli
