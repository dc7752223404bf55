// Runs the built zarvo-address-cli as another process, as a shell or a script runs it, on every
// system: the arguments, the standard streams, the exit status. What each system does its own
// way is in cli_runner_posix.cpp and cli_runner_win32.cpp; the files of a test are named by
// UTF-8 paths everywhere.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace zarvo::clitest {

struct Outcome {
    int status = -1;  // the exit status; 128 + the signal on POSIX when a signal ended it
    std::string out;
    std::string err;
};

// The program's standard input from inPath, its output and errors into the files (or devices) at
// outPath and errPath. The exit status, or -1 when it could not start (or on Windows did not end
// within a minute).
int runCli(const std::vector<std::string>& args, const std::string& inPath, const std::string& outPath,
           const std::string& errPath);

// What the program wrote as text, with its line ends "\n": on Windows each one must be CRLF,
// and a line feed without its carriage return fails the test.
std::string textOf(const std::string& bytes, const char* stream);

// Whether the command line carries text (UTF-8) to the program as it is: on Windows it goes
// through the ANSI code page.
bool commandLineCarries(const std::string& text);

// A file name beyond ASCII that the command line carries.
std::string nameBeyondAscii();

// Whether a file name may hold a double quote (not on Windows).
bool namesMayHoldQuotes();

// A device on which every write fails as on a full disk, and the system's words for that; an
// empty path where there is none.
struct FullDevice {
    std::string path;
    std::string reason;
};
FullDevice fullDevice();

// A run whose standard input and output are pipes, for a test that answers as it reads.
class Session {
public:
    explicit Session(const std::vector<std::string>& args);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    bool started() const;
    bool send(const std::string& bytes);
    // What the program has written once something came within timeout; empty when nothing did.
    std::string receive(std::chrono::milliseconds timeout);
    void closeInput();
    // The exit status once it has ended.
    int wait();

private:
    struct State;
    State* state_;
};

// Files by UTF-8 names: std::filesystem opens them through each system's own calls.
inline std::filesystem::path pathOf(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

inline std::string readFile(const std::string& path) {
    std::ifstream in(pathOf(path), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream(pathOf(path), std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The inside of a JSON string for text of printable ASCII and UTF-8: '"' and '\\' escaped.
inline std::string jsonText(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out;
}

// A test with a folder of its own, in the system's folder for temporary files, removed with all
// it holds at the end; run() starts the program with files in it as its streams.
class Cli : public testing::Test {
protected:
    void SetUp() override {
        std::random_device random;
        const std::filesystem::path temp = std::filesystem::temp_directory_path();
        std::error_code error;
        for (int tries = 0; tries < 100 && dir_.empty(); ++tries) {
            const std::filesystem::path dir = temp / ("zarvo-cli-test-" + std::to_string(random()));
            if (std::filesystem::create_directory(dir, error)) {
                const std::u8string name = dir.u8string();
                dir_.assign(name.begin(), name.end());
            }
        }
        ASSERT_FALSE(dir_.empty()) << "no folder of its own in " << temp.string();
    }
    void TearDown() override {
        std::error_code ignored;
        if (!dir_.empty()) std::filesystem::remove_all(pathOf(dir_), ignored);
    }

    std::string file(const std::string& name, const std::string& bytes) {
        const std::string path = dir_ + "/" + name;
        writeFile(path, bytes);
        return path;
    }

    // stdout goes to outPath, or to a file of the test when empty.
    Outcome run(const std::vector<std::string>& args, const std::string& input = "", std::string outPath = "") {
        const std::string inPath = dir_ + "/in";
        writeFile(inPath, input);
        return runOn(args, inPath, outPath);
    }

    // The same with standard input from the file at inPath.
    Outcome runOn(const std::vector<std::string>& args, const std::string& inPath, std::string outPath = "") {
        const std::string errPath = dir_ + "/err";
        const bool ownOut = outPath.empty();
        if (ownOut) outPath = dir_ + "/out";
        Outcome result;
        result.status = runCli(args, inPath, outPath, errPath);
        if (ownOut) result.out = textOf(readFile(outPath), "standard output");
        result.err = textOf(readFile(errPath), "standard error");
        return result;
    }

    std::string dir_;
};

}  // namespace zarvo::clitest
