// The Windows program against the Linux one, which the native suite proves on every value: the
// same output but for CRLF, the same messages and exit status, on a large sample of every map,
// direction and output form, and of cheat codes. linux_outputs.sh runs the Linux program first,
// into the folder that ZARVO_COMPARISON_DIR names (a Unix path: under Wine the root of the
// Unix file system is drive Z:).
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "tests/cli/cli_runner.h"

namespace zarvo::clitest {
namespace {

std::string windowsPathOf(std::string unixPath) {
    std::replace(unixPath.begin(), unixPath.end(), '/', '\\');
    return "Z:" + unixPath;
}

std::vector<std::string> fieldsOf(const std::string& line) {
    std::vector<std::string> fields;
    std::istringstream in(line);
    for (std::string field; std::getline(in, field, '\t');) fields.push_back(field);
    return fields;
}

// The line where a and b first differ, for the failure message.
std::string firstDifference(const std::string& a, const std::string& b) {
    const std::size_t at = static_cast<std::size_t>(std::mismatch(a.begin(), a.begin() + std::min(a.size(), b.size()), b.begin()).first - a.begin());
    const std::size_t from = at == 0 ? 0 : a.rfind('\n', at - 1) + 1;
    auto lineAt = [from](const std::string& s) { return s.substr(from, s.find('\n', from) - from); };
    return "at byte " + std::to_string(at) + ":\n  windows: " + lineAt(a) + "\n  linux:   " + lineAt(b);
}

TEST_F(Cli, givesTheLinuxProgramsOutputOnALargeSampleOfEveryMap) {
    char unixDir[MAX_PATH] = {};
    if (GetEnvironmentVariableA("ZARVO_COMPARISON_DIR", unixDir, MAX_PATH) == 0)
        GTEST_SKIP() << "ZARVO_COMPARISON_DIR is not set";
    const std::string dir = windowsPathOf(unixDir);
    std::istringstream runs(readFile(dir + "\\runs.tsv"));
    std::size_t lines = 0, count = 0;
    for (std::string line; std::getline(runs, line);) {
        std::vector<std::string> args = fieldsOf(line);
        if (args.size() >= 2 && args[0] == "skip") GTEST_SKIP() << args[1];
        ASSERT_GE(args.size(), 2u) << line;
        const std::string linux = dir + "\\linux-" + args[0];
        const std::string input = dir + "\\" + args[1];
        args.erase(args.begin(), args.begin() + 2);
        const Outcome windows = runOn(args, input);
        const std::string out = readFile(linux + ".out"), err = readFile(linux + ".err");
        std::string what;
        for (const std::string& arg : args) what += " " + arg;
        what += " < " + input;
        EXPECT_EQ(std::to_string(windows.status) + "\n", readFile(linux + ".status")) << what;
        EXPECT_TRUE(windows.out == out) << what << "\n" << firstDifference(windows.out, out);
        EXPECT_EQ(windows.err, err) << what;
        lines += static_cast<std::size_t>(std::count(out.begin(), out.end(), '\n'));
        ++count;
    }
    EXPECT_GT(count, 0u) << "no runs in " << dir << "\\runs.tsv";
    std::printf("%zu lines compared in %zu runs\n", lines, count);
}

}  // namespace
}  // namespace zarvo::clitest
