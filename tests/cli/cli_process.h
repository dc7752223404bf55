// The built zarvo-address-cli run as a subprocess inside a test: its folder, files, input, and
// what it writes and exits with.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// Starts the program as a child process, once for each call of run(), and hands back how it ended
// and what it wrote. SetUp makes a new folder before the test body, run() and shell() put their
// stream files there, and TearDown empties and removes it. The streams are plain files rather than
// pipes, so nothing has to be read while the child runs, and a large output cannot block it. A
// later run truncates the same files, but an Outcome keeps its own copy of the text.
extern char** environ;

namespace zarvo::clitest {


struct Outcome {
    // Stays -1 when posix_spawn fails; a real exit gives 0 to 255, so the two cannot be confused.
    int status = -1;
    std::string out;
    std::string err;
};

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

class Cli : public testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/zarvo-cli-test-XXXXXX";
        // mkdtemp writes the chosen name over the X's, so pattern has to be a writable array and
        // is copied to dir_ only afterwards.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        // rmdir removes only an empty folder, so the stream files and those that file() listed go
        // first.
        for (const char* name : {"/in", "/out", "/err"}) std::remove((dir_ + name).c_str());
        for (const std::string& f : files_) std::remove(f.c_str());
        rmdir(dir_.c_str());
    }

    std::string file(const std::string& name, const std::string& bytes) {
        const std::string path = dir_ + "/" + name;
        writeFile(path, bytes);
        files_.push_back(path);
        return path;
    }

    // stdout goes to outPath, or to a file of the test when empty.
    Outcome run(const std::vector<std::string>& args, const std::string& input = "", std::string outPath = "") {
        const std::string inPath = dir_ + "/in";
        const std::string errPath = dir_ + "/err";
        // Noted before outPath is replaced below. A path given by the caller, such as a device, is
        // not read back, and out stays empty.
        const bool ownOut = outPath.empty();
        if (ownOut) outPath = dir_ + "/out";
        writeFile(inPath, input);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, inPath.c_str(), O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        std::vector<char*> argv;
        // argv takes writable char pointers, so the program's name and the arguments are copied;
        // the copies must live until posix_spawn returns.
        std::string program = ZARVO_CLI_PATH;
        argv.push_back(program.data());
        std::vector<std::string> copies(args);
        for (std::string& a : copies) argv.push_back(a.data());
        argv.push_back(nullptr);

        Outcome result;
        pid_t pid;
        if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
            int wstatus = 0;
            waitpid(pid, &wstatus, 0);
            // A signal becomes 128 plus its number, as shells report it: signal 11 gives 139.
            result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
        }
        posix_spawn_file_actions_destroy(&actions);
        if (ownOut) result.out = readFile(outPath);
        result.err = readFile(errPath);
        return result;
    }

    // Runs a shell script with CLI naming the program and the test's folder as the current
    // one; coreutils' timeout ends it if the program hangs. Standard error goes to err.
    Outcome shell(const std::string& script) {
        const std::string errPath = dir_ + "/err";
        // The script stands between single quotes, so it must hold none itself; $CLI in it is
        // expanded by the inner bash.
        const std::string command = "cd '" + dir_ + "' && CLI='" + ZARVO_CLI_PATH + "' timeout 60 bash -c '" + script +
                                    "' 2>'" + errPath + "'";
        Outcome result;
        const int status = std::system(command.c_str());
        // When the minute runs out, timeout itself exits with 124, which arrives here as an
        // ordinary status.
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        result.err = readFile(errPath);
        return result;
    }

    std::string dir_;
    std::vector<std::string> files_;
};

}  // namespace zarvo::clitest
