// What only POSIX has: the shell's pipelines, signals, devices and names of any bytes.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/cli/cli_inputs.h"
#include "tests/cli/cli_runner.h"

extern char** environ;

namespace zarvo::clitest {
namespace {

// Runs a shell script with CLI naming the program and the folder dir as the current one;
// coreutils' timeout ends it if the program hangs. Standard error goes to err.
Outcome shell(const std::string& dir, const std::string& script) {
    const std::string errPath = dir + "/err";
    const std::string command =
        "cd '" + dir + "' && CLI='" + ZARVO_CLI_PATH + "' timeout 60 bash -c '" + script + "' 2>'" + errPath + "'";
    Outcome result;
    const int status = std::system(command.c_str());
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.err = readFile(errPath);
    return result;
}

TEST_F(Cli, aFailedWriteEndsTheRunAtOnceWithStatusOne) {
    writeFile(dir_ + "/big", oddLines(8 << 20));
    struct Case {
        std::string script;
        std::string message;
    } cases[] = {
        // Endless input: a full disk, and a reader that went away while SIGPIPE is ignored.
        {"yes 808000 | \"$CLI\" > /dev/full", "No space left on device"},
        {"trap \"\" PIPE; yes 808000 | { \"$CLI\"; echo $? > status; } | head -n 1 > /dev/null; exit $(cat status)",
         "Broken pipe"},
        // A large file, converted on one thread and on many.
        {"\"$CLI\" --jobs 1 < big > /dev/full", "No space left on device"},
        {"\"$CLI\" < big > /dev/full", "No space left on device"},
        {"trap \"\" PIPE; { \"$CLI\" --json < big; echo $? > status; } | head -c 1 > /dev/null; exit $(cat status)",
         "Broken pipe"},
    };
    for (const Case& c : cases) {
        const auto start = std::chrono::steady_clock::now();
        const Outcome r = shell(dir_, c.script);
        EXPECT_EQ(r.status, 1) << c.script << "\n" << r.err;
        EXPECT_NE(r.err.find("cannot write the output: " + c.message), std::string::npos) << c.script << "\n" << r.err;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20)) << c.script;
    }
}

// Starts the program on the arguments with the given standard input and output, the stop
// signals at their default action and let through, as a shell starts a command.
pid_t spawnCli(const std::vector<std::string>& args, int input, const std::string& outPath) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t signals;
    sigemptyset(&signals);
    posix_spawnattr_setsigmask(&attributes, &signals);
    for (int signal : {SIGINT, SIGTERM, SIGPIPE}) sigaddset(&signals, signal);
    posix_spawnattr_setsigdefault(&attributes, &signals);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    std::string program = ZARVO_CLI_PATH;
    std::vector<std::string> copies(args);
    std::vector<char*> argv{program.data()};
    for (std::string& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ) != 0) pid = -1;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// One run, its input from a file or, written by a thread, through a pipe; signal (when not 0)
// is sent after the delay. Gives the wait status.
int runAndSignal(const std::vector<std::string>& args, const std::string& inPath, bool throughPipe,
                 const std::string& outPath, int signal, std::chrono::microseconds delay) {
    int fds[2] = {-1, -1};
    // Neither end of the pipe may stay open in the program, or its input never ends.
    if (throughPipe ? pipe2(fds, O_CLOEXEC) != 0 : (fds[0] = open(inPath.c_str(), O_RDONLY | O_CLOEXEC)) < 0) return -1;
    const pid_t pid = spawnCli(args, fds[0], outPath);
    close(fds[0]);
    std::thread feeder;
    if (throughPipe)
        feeder = std::thread([&, in = fds[1]] {
            const std::string bytes = readFile(inPath);
            for (std::size_t done = 0; done < bytes.size();) {
                const ssize_t n = write(in, bytes.data() + done, std::min<std::size_t>(bytes.size() - done, 1 << 16));
                if (n <= 0) break;  // the program has ended
                done += static_cast<std::size_t>(n);
            }
            close(in);
        });
    if (signal != 0 && pid > 0) {
        std::this_thread::sleep_for(delay);
        kill(pid, signal);
    }
    int status = -1;
    if (pid > 0) waitpid(pid, &status, 0);
    if (feeder.joinable()) feeder.join();
    return status;
}

// What came from session until lines more answers had come, or ten seconds without a byte.
std::string awaitAnswers(Session& session, std::size_t lines) {
    std::string got;
    for (std::size_t seen = 0; seen < lines;) {
        const std::string part = session.receive(std::chrono::seconds(10));
        if (part.empty()) break;
        seen += static_cast<std::size_t>(std::count(part.begin(), part.end(), '\n'));
        got += part;
    }
    return got;
}

TEST_F(Cli, aProgramThatWritesManyPipefulsAndWaitsGetsEveryAnswerBeforeItWritesMore) {
    // A batch of many pipefuls goes to the workers; lines typed one at a time stay on one
    // thread. Each is answered whole while standard input is still open.
    std::string batch;
    for (int i = 0; i < 300000; ++i) batch += i % 2 ? "808000\n" : "$7E:0000\n";
    const std::string expected = run({}, batch).out;
    ASSERT_EQ(std::count(expected.begin(), expected.end(), '\n'), 300000);
    Session session({});
    ASSERT_TRUE(session.started());
    const auto typeLine = [&] {
        ASSERT_TRUE(session.send("7E0000\n"));
        EXPECT_EQ(awaitAnswers(session, 1).substr(0, 7), "000C13\t");
    };
    typeLine();
    for (int round = 0; round < 2; ++round) {
        std::thread writer([&] { EXPECT_TRUE(session.send(batch)); });
        const std::string answers = awaitAnswers(session, 300000);
        writer.join();
        EXPECT_TRUE(answers == expected) << "round " << round << ": " << answers.size() << " bytes of " << expected.size();
        typeLine();
    }
    session.closeInput();
    EXPECT_EQ(session.wait(), 0);
}

TEST_F(Cli, aSignalEndsTheRunAfterAWholeLineAndWithTheSignalsStatus) {
    // SIGPIPE comes as the signal of a reader that went away; the output here is a file.
    const struct sigaction ignore = [] {
        struct sigaction a {};
        a.sa_handler = SIG_IGN;
        return a;
    }();
    struct sigaction before {};
    sigaction(SIGPIPE, &ignore, &before);  // the feeding thread writes to a pipe that may close

    const std::string inPath = file("lines.txt", linesToInterrupt(200000));  // 1.4 MB: the parallel path
    const std::string outPath = dir_ + "/interrupted";
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("random seed " + std::to_string(seed));
    std::mt19937 random(seed);
    const int signals[] = {SIGINT, SIGTERM, SIGPIPE};
    int cut = 0;
    for (const InterruptedRun& way : kInterruptedRuns) {
        const auto start = std::chrono::steady_clock::now();
        ASSERT_EQ(runAndSignal(way.args, inPath, way.throughPipe, outPath, 0, {}), 0);
        const auto took =
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
        const std::string whole = readFile(outPath);
        for (int k = 0; k < 6; ++k) {
            const int signal = signals[random() % std::size(signals)];
            const std::chrono::microseconds delay(random() % (took.count() + 1));
            const int status = runAndSignal(way.args, inPath, way.throughPipe, outPath, signal, delay);
            const std::string out = readFile(outPath);
            const std::string what = (way.args.empty() ? "" : way.args[0]) + ", signal " + std::to_string(signal) +
                                     " after " + std::to_string(delay.count()) + " us";
            // A run may end before the signal comes.
            if (!(WIFEXITED(status) && WEXITSTATUS(status) == 0 && out == whole)) {
                EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << what << ": status " << status;
                ++cut;
            }
            EXPECT_TRUE(out.empty() || out.back() == '\n') << what;
            EXPECT_TRUE(out.size() <= whole.size() && whole.compare(0, out.size(), out) == 0) << what;
        }
    }
    EXPECT_GT(cut, 0);
    sigaction(SIGPIPE, &before, nullptr);

    // A reader that goes away ends the run as SIGPIPE does, without a word, on one thread and on many.
    for (const std::string jobs : {"1", "4"}) {
        const Outcome r = shell(dir_, "{ \"$CLI\" --jobs " + jobs +
                                " < lines.txt; echo $? > status; } | head -c 1 > /dev/null; exit $(cat status)");
        EXPECT_EQ(r.status, 128 + SIGPIPE) << jobs;
        EXPECT_EQ(r.err, "") << jobs;
    }
}

TEST_F(Cli, detectSaysWhyAFileCouldNotBeRead) {
    const std::string fifo = dir_ + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::string path;
        std::string reason;
    } cases[] = {
        {dir_ + "/missing.smc", "No such file or directory"},
        {dir_, "Is a directory"},
        {fifo, "not a regular file"},
        {"/dev/null", "not a regular file"},
        // A file that opens but whose reads fail: this one takes only whole 8-byte entries.
        {"/proc/self/pagemap", "Invalid argument"},
    };
    for (const Case& c : cases)
        for (bool json : {false, true}) {
            const Outcome r = json ? run({"--json", "--detect", c.path}) : run({"--detect", c.path});
            EXPECT_EQ(r.status, 1) << c.path;
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err, "zarvo-address-cli: " + c.path + ": Could not access ROM! (" + c.reason + ")\n");
        }
    if (geteuid() != 0) {  // root reads whatever the permissions say
        const std::string locked = file("locked.smc", "x");
        chmod(locked.c_str(), 0);
        EXPECT_NE(run({"--detect", locked}).err.find("Could not access ROM! (Permission denied)"), std::string::npos);
    }
}

TEST_F(Cli, detectShowsControlCharactersInNamesAsEscapes) {
    // An escape sequence and C1 controls (raw and as UTF-8) are shown, not sent to the terminal;
    // the rest of a UTF-8 name stays as it is.
    const std::string name = "rom \x1B[2J\x9B\xC2\x9B\x7F\t\xC3\xA9.smc";
    const std::string shown = "rom \\x1B[2J\\x9B\\xC2\\x9B\\x7F\\x09\xC3\xA9.smc";
    const std::string blank = file(name, std::string(0x8000, '\0'));
    Outcome r = run({"--detect", blank});
    EXPECT_EQ(r.err, "zarvo-address-cli: " + dir_ + "/" + shown + ": Cannot determine ROM memory map type.\n");
    r = run({"--detect", dir_ + "/missing \x1B]0;title\x07"});
    EXPECT_EQ(r.err, "zarvo-address-cli: " + dir_ + "/missing \\x1B]0;title\\x07: Could not access ROM! (No such file or directory)\n");
}

TEST_F(Cli, aLabelFileWrittenOverKeepsItsPermissionsAndItsLinks) {
    const std::string sym = file("game.sym", "[labels]\n00:8000 Reset\n");
    const std::string kept = file("kept.mlb", "PRG:0000:Old\n");
    ASSERT_EQ(chmod(kept.c_str(), 0640), 0);
    const std::string link = dir_ + "/link.mlb";
    ASSERT_EQ(symlink("kept.mlb", link.c_str()), 0);
    Outcome r = run({"--labels-in", sym, "--labels-out", "mlb", "--map", "lorom", "--output", link});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFile(kept), "SnesPrgRom:0000:Reset\n");
    struct stat st {};
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(stat(kept.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    // A device takes the text as it is, and says why it cannot; a folder cannot be read.
    r = run({"--labels-in", sym, "--labels-out", "mlb", "--map", "lorom", "--output", "/dev/full"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "zarvo-address-cli: /dev/full: cannot write the label file: No space left on device\n");
    r = run({"--labels-in", sym, "--labels-out", "mlb", "--map", "lorom", "--output", "/dev/null"});
    EXPECT_EQ(r.status, 0) << r.err;
    r = run({"--labels-in", dir_, "--labels-out", "mlb", "--map", "lorom"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "zarvo-address-cli: " + dir_ + ": cannot read the label file: Is a directory\n");
}

}  // namespace
}  // namespace zarvo::clitest
