// Running the program on POSIX: posix_spawn with the streams opened for it.
#include "tests/cli/cli_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

// Starts the program with posix_spawn in two ways that share argvOf and statusOf. runCli ties the
// three streams to files and blocks until the program ends. A Session ties input and output to
// pipes, leaves standard error inherited and returns at once, so the test sends, receives, closes
// the input and then waits. The pid in State tells whether a child is still to be reaped.
extern char** environ;

namespace zarvo::clitest {

namespace {

// An exit with 2 gives 2; an end by signal 9 gives 137.
int statusOf(int wstatus) { return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus); }

// The result points into program and args, so both must outlive it and stay unchanged while it is
// in use.
std::vector<char*> argvOf(std::string& program, std::vector<std::string>& args) {
    std::vector<char*> argv{program.data()};
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    return argv;
}

}  // namespace

int runCli(const std::vector<std::string>& args, const std::string& inPath, const std::string& outPath,
           const std::string& errPath) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // These opens happen in the child, in this order; if one fails, the program does not run.
    posix_spawn_file_actions_addopen(&actions, 0, inPath.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::string program = ZARVO_CLI_PATH;
    std::vector<std::string> copies(args);
    const std::vector<char*> argv = argvOf(program, copies);
    int status = -1;
    pid_t pid;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
        int wstatus = 0;
        waitpid(pid, &wstatus, 0);
        status = statusOf(wstatus);
    }
    posix_spawn_file_actions_destroy(&actions);
    return status;
}

// Line ends are a bare line feed here, so there is nothing to convert or check.
std::string textOf(const std::string& bytes, const char*) { return bytes; }

bool commandLineCarries(const std::string&) { return true; }

std::string nameBeyondAscii() { return "\xE3\x82\xB9\xE3\x83\xBC\xE3\x83\x91\xE3\x83\xBC"; }  // "スーパー"

bool namesMayHoldQuotes() { return true; }

FullDevice fullDevice() { return {"/dev/full", "No space left on device"}; }

struct Session::State {
    // -1 while there is no child, and again once wait() has reaped it.
    pid_t pid = -1;
    int toCli = -1;
    int fromCli = -1;
};

Session::Session(const std::vector<std::string>& args) : state_(new State) {
    int toCli[2], fromCli[2];
    if (pipe(toCli) != 0) return;
    if (pipe(fromCli) != 0) {
        close(toCli[0]);
        close(toCli[1]);
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toCli[0], 0);
    posix_spawn_file_actions_adddup2(&actions, fromCli[1], 1);
    // The child must drop its copy of the write end of its own input, or it would never see the
    // end of that input.
    for (int fd : {toCli[0], toCli[1], fromCli[0], fromCli[1]}) posix_spawn_file_actions_addclose(&actions, fd);
    std::string program = ZARVO_CLI_PATH;
    std::vector<std::string> copies(args);
    const std::vector<char*> argv = argvOf(program, copies);
    if (posix_spawn(&state_->pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) state_->pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    // With the child's write end still open here, a read after the program's end would never
    // report end of file.
    close(toCli[0]);
    close(fromCli[1]);
    state_->toCli = toCli[1];
    state_->fromCli = fromCli[0];
}

Session::~Session() {
    closeInput();
    // After wait() the pid is -1, so a number the system may have given to another process is not
    // signalled.
    if (state_->pid > 0) {
        kill(state_->pid, SIGKILL);
        waitpid(state_->pid, nullptr, 0);
    }
    if (state_->fromCli >= 0) close(state_->fromCli);
    delete state_;
}

bool Session::started() const { return state_->pid > 0; }

bool Session::send(const std::string& bytes) {
    // A partial write counts as a failure too.
    return state_->toCli >= 0 && write(state_->toCli, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}

std::string Session::receive(std::chrono::milliseconds timeout) {
    pollfd ready{state_->fromCli, POLLIN, 0};
    // poll also reports a closed pipe; read then gives 0, so an empty answer means either the
    // timeout or the end of the output. One call returns at most 4096 bytes.
    if (poll(&ready, 1, static_cast<int>(timeout.count())) != 1) return "";
    char answer[4096];
    const ssize_t n = read(state_->fromCli, answer, sizeof answer);
    return n > 0 ? std::string(answer, static_cast<std::size_t>(n)) : "";
}

void Session::closeInput() {
    if (state_->toCli >= 0) close(state_->toCli);
    // Lets the destructor call this again after a test has, without closing a descriptor number
    // that is in use again.
    state_->toCli = -1;
}

int Session::wait() {
    if (state_->pid <= 0) return -1;
    int wstatus = 0;
    waitpid(state_->pid, &wstatus, 0);
    // started() is false from here on, and a second wait() gives -1.
    state_->pid = -1;
    return statusOf(wstatus);
}

}  // namespace zarvo::clitest
