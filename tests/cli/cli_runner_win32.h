// Running the program on Windows, for the cases only Windows has: its own handles and flags.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace zarvo::clitest {

std::wstring wideOf(const std::string& utf8);
std::string utf8Of(const std::wstring& wide);

// zarvo-address-cli.exe, copied beside the test program by the build.
std::wstring programPath();

// The command line the C runtime splits back into the program's name and args.
std::wstring commandLineOf(const std::vector<std::string>& args);

// Starts the program with the handles (made inheritable) as its standard streams and the
// creation flags given; false when it does not start.
bool startCli(const std::vector<std::string>& args, HANDLE in, HANDLE out, HANDLE err, DWORD flags,
              PROCESS_INFORMATION& process);

// Its exit code once it has ended within the time, else STILL_ACTIVE.
DWORD waitForExit(const PROCESS_INFORMATION& process, DWORD milliseconds);

}  // namespace zarvo::clitest
