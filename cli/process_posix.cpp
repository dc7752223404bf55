// The command-line converter's system on POSIX: descriptors 0 and 1, the stop signals, the
// scheduler's processors, a pipe's capacity.
//
// The stop signals are blocked in every thread and let through only while a standard stream
// is awaited (ppoll with the process's own mask), or at once after it when the stream was
// ready at once. A signal that comes while lines are converted is therefore taken at the next
// read or write, and none can slip in between a look at the stop request and a call that then
// waits for ever. The handler only records the request; the converter looks at it between
// lines.
#include "cli/process.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <thread>

#include "rom/system_file.h"

namespace zarvo::cli {

namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGPIPE};

bool catching = false;
bool pipeCaught = false;
sigset_t caught;    // the stop signals this process handles
sigset_t waitMask;  // the mask while a stream is awaited: the process's own

extern "C" void onStopSignal(int signal) { requestStop(signal); }

bool stopSignalWaiting() {
    sigset_t pending;
    if (sigpending(&pending) != 0) return false;
    for (int signal : kStopSignals)
        if (sigismember(&caught, signal) == 1 && sigismember(&pending, signal) == 1) return true;
    return false;
}

// Waits until the stream is ready; false when a stop signal came meanwhile (errno EINTR).
bool awaitStream(int fd, short events) {
    if (!catching) return true;
    pollfd stream{fd, events, 0};
    if (ppoll(&stream, 1, nullptr, &waitMask) < 0 && errno == EINTR) return false;
    // A stream that is ready at once (a regular file) lets ppoll return without taking a
    // signal that waits: it is taken here.
    if (!stopSignalWaiting()) return true;
    sigset_t blocked;
    pthread_sigmask(SIG_SETMASK, &waitMask, &blocked);
    pthread_sigmask(SIG_SETMASK, &blocked, nullptr);
    errno = EINTR;
    return false;
}

class StandardOutput final : public ByteSink {
public:
    long write(const char* bytes, std::size_t n) override {
        if (!awaitStream(STDOUT_FILENO, POLLOUT)) return -1;
        const long written = ::write(STDOUT_FILENO, bytes, n);
        // The signal that a reader who went away sends waits, blocked; it is the reason to stop.
        if (written < 0 && errno == EPIPE && pipeCaught) requestStop(SIGPIPE);
        return written;
    }
};

class StandardInput final : public ByteSource {
public:
    long read(char* buffer, std::size_t n) override {
        if (!awaitStream(STDIN_FILENO, POLLIN)) return -1;
        return ::read(STDIN_FILENO, buffer, n);
    }
    // Stop signals stay blocked meanwhile: one that comes is taken by the read that follows.
    bool awaitReadable(int milliseconds) override {
        pollfd stream{STDIN_FILENO, POLLIN, 0};
        // The end of a pipe shows as POLLHUP, a failure as POLLERR: a read returns at once either way.
        return poll(&stream, 1, milliseconds) != 0;
    }
};

}  // namespace

// The bytes the terminal and the file system use, UTF-8 on any current system.
char** argumentsInUtf8(int, char** argv) { return argv; }

ByteSink& standardOutput() {
    static StandardOutput sink;
    return sink;
}

ByteSource& standardInput() {
    static StandardInput source;
    return source;
}

void useSystemLineEnds(std::string&) {}

void writeStandardError(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stderr); }

void catchStopSignals() {
    sigset_t blocked;
    pthread_sigmask(SIG_BLOCK, nullptr, &blocked);
    waitMask = blocked;
    sigemptyset(&caught);
    for (int signal : kStopSignals) {
        struct sigaction old {};
        if (sigaction(signal, nullptr, &old) != 0 || old.sa_handler == SIG_IGN || sigismember(&blocked, signal) == 1)
            continue;
        struct sigaction action {};
        action.sa_handler = onStopSignal;
        sigemptyset(&action.sa_mask);
        // No SA_RESTART: a wait for a stream ends with the signal. SA_RESETHAND: the second
        // signal ends the process.
        action.sa_flags = SA_RESETHAND;
        if (sigaction(signal, &action, nullptr) != 0) continue;
        sigaddset(&caught, signal);
        if (signal == SIGPIPE) pipeCaught = true;
    }
    // Threads started from here on inherit the mask.
    pthread_sigmask(SIG_BLOCK, &caught, nullptr);
    catching = true;
}

void endAsSignal(int signal) {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    raise(signal);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    _exit(128 + signal);  // only when the signal's default action does not end a process
}

bool standardInputIsFileOfAtLeast(std::size_t bytes) {
    struct stat st {};
    if (fstat(STDIN_FILENO, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    const off_t at = lseek(STDIN_FILENO, 0, SEEK_CUR);
    return at >= 0 && st.st_size - at >= static_cast<off_t>(bytes);
}

std::size_t standardInputPipeCapacity() {
    struct stat st {};
    if (fstat(STDIN_FILENO, &st) != 0 || !S_ISFIFO(st.st_mode)) return 0;
    const int capacity = fcntl(STDIN_FILENO, F_GETPIPE_SZ);
    // Pipes held 64 KiB before the size could be asked for.
    return capacity > 0 ? static_cast<std::size_t>(capacity) : std::size_t{64} << 10;
}

std::size_t usableProcessors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return static_cast<std::size_t>(CPU_COUNT(&set));
    return std::max(1u, std::thread::hardware_concurrency());
}

std::string errorText(int error) { return systemfile::describe(error); }

}  // namespace zarvo::cli
