// The program's settings on the POSIX store under faults: saves cut off by SIGKILL, two instances at once.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>

#include "core/conversion.h"
#include "settings/settings_store.h"
#include "tests/settings/same_settings.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

// Two sets of settings that differ in every value that is saved.
ConversionState settingsA() {
    ConversionState s;
    s.mapType = HiRom;
    s.layoutMode = SmallMode;
    s.copierHeader = true;
    s.topMost = false;
    s.formatResults = true;
    s.pcOnLeft = false;
    s.lastEditedPc = 1;
    s.windowX = 100;
    s.windowY = 50;
    std::strcpy(s.lastConversionText, "C08000");
    return s;
}

// Differs from settingsA in each field, so a store that mixes values of two saves equals neither
// set and expectWholeSettings notices it.
ConversionState settingsB() {
    ConversionState s;
    s.mapType = ExLoRom;
    s.layoutMode = LargeMode;
    s.copierHeader = false;
    s.topMost = true;
    s.formatResults = false;
    s.pcOnLeft = true;
    s.lastEditedPc = 0;
    s.windowX = 200;
    s.windowY = 150;
    std::strcpy(s.lastConversionText, "$80:8000");
    return s;
}

// Prints the ten values that sameSettings compares. The five flags run together as digits, in the
// order of the code below: settingsA gives 10101 and settingsB 01010.
std::string describe(const ConversionState& s) {
    return "map " + std::to_string(s.mapType) + ", layout " + std::to_string(s.layoutMode) + ", flags " +
           std::to_string(s.copierHeader) + std::to_string(s.topMost) + std::to_string(s.formatResults) +
           std::to_string(s.pcOnLeft) + std::to_string(s.lastEditedPc) + ", at " + std::to_string(s.windowX) + "," +
           std::to_string(s.windowY) + ", text \"" + s.lastConversionText + "\"";
}

class storeFaults : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X characters in place, so the pattern has to be a writable array.
        // Forked instances inherit the variable set below and therefore use the same store.
        char pattern[] = "/tmp/zarvo-store-faults-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
    }
    void TearDown() override {
        unsetenv("XDG_CONFIG_HOME");
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    // What a new instance starts with: the store loads, and holds a or b as a whole.
    void expectWholeSettings(const ConversionState& a, const ConversionState& b, const std::string& when) {
        ConversionState loaded;
        // A failed ASSERT leaves only this helper, not the test that called it. That is why the
        // callers' loops look at HasFailure() themselves.
        ASSERT_TRUE(loadSettings(loaded)) << when;
        EXPECT_TRUE(sameSettings(loaded, a) || sameSettings(loaded, b))
            << when << ": loaded " << describe(loaded) << "\n  neither " << describe(a) << "\n  nor " << describe(b);
    }

    // Another instance that exits again and again, with one set and then the other, as fast as
    // it can; returns once its first save is done.
    static pid_t startSavingWithoutEnd() {
        // The pipe carries one byte from the child after its first save. The child then loops for
        // ever, so the caller has to kill and reap the returned process; -1 means that the pipe or
        // the fork failed.
        int ready[2];
        if (pipe(ready) != 0) return -1;
        const pid_t child = fork();
        if (child == 0) {
            close(ready[0]);
            // settingsB comes first because the callers have already stored settingsA: the very
            // first save then changes the store.
            const ConversionState sets[2] = {settingsB(), settingsA()};
            for (unsigned i = 0;; ++i) {
                saveSettings(sets[i & 1]);
                if (i == 0 && write(ready[1], "r", 1) != 1) _exit(2);
            }
        }
        // With the parent's copy of the write end closed, a child that dies before its first save
        // makes the read below return 0 instead of blocking for ever.
        close(ready[1]);
        char byte = 0;
        if (child > 0 && read(ready[0], &byte, 1) != 1) ADD_FAILURE() << "the saving instance never saved";
        close(ready[0]);
        return child;
    }

    fs::path root_;
};

TEST_F(storeFaults, aSaveKilledPartWayLeavesTheOldSettingsOrTheNew) {
    ConversionState first;
    ASSERT_TRUE(loadSettings(first));
    ASSERT_TRUE(saveSettings(settingsA()));
    std::mt19937 random(std::random_device{}());
    for (int round = 0; round < 25; ++round) {
        const pid_t child = startSavingWithoutEnd();
        ASSERT_GT(child, 0);
        // Somewhere within the next few saves.
        usleep(std::uniform_int_distribution<useconds_t>(0, 4000)(random));
        // SIGKILL cannot be caught, so the child gets no chance to finish the save or tidy up
        // after it.
        ASSERT_EQ(kill(child, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // Makes sure that the kill ended the child, and not its own _exit(2), which would mean
        // that nothing was interrupted.
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
        expectWholeSettings(settingsA(), settingsB(), "after the kill in round " + std::to_string(round));
        if (HasFailure()) return;
    }
}

TEST_F(storeFaults, anInstanceStartingWhileAnotherSavesLoadsOneWholeSet) {
    ConversionState first;
    ASSERT_TRUE(loadSettings(first));
    ASSERT_TRUE(saveSettings(settingsA()));
    const pid_t child = startSavingWithoutEnd();
    ASSERT_GT(child, 0);
    // A failure ends the loop rather than the test, so that the endless child is still killed and
    // reaped below.
    for (int round = 0; round < 300 && !HasFailure(); ++round)
        expectWholeSettings(settingsA(), settingsB(), "start " + std::to_string(round));
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
}

TEST_F(storeFaults, twoInstancesExitingAtOnceLeaveTheSettingsOfOneOfThem) {
    ConversionState first;
    ASSERT_TRUE(loadSettings(first));
    for (int round = 0; round < 60; ++round) {
        // Two pipes form a starting gate: each child reports on ready once it has loaded, then
        // blocks on go. The parent never writes to go; closing its last write end releases both
        // children together.
        int ready[2], go[2];
        ASSERT_EQ(pipe(ready), 0);
        ASSERT_EQ(pipe(go), 0);
        pid_t children[2];
        for (int instance = 0; instance < 2; ++instance) {
            children[instance] = fork();
            ASSERT_GE(children[instance], 0);
            if (children[instance] == 0) {
                // Start as the program starts, wait for the other instance, then exit as the program exits.
                close(ready[0]);
                // A child that kept its own write end of go would never see the end of that pipe
                // and would wait for ever.
                close(go[1]);
                ConversionState state;
                if (!loadSettings(state)) _exit(2);
                state = instance == 0 ? settingsA() : settingsB();
                char byte = 0;
                // End of file, a read of 0 bytes, is the signal to start. The exit codes tell the
                // failures apart: 2 for the load, 3 for the gate, 4 for the save.
                if (write(ready[1], "r", 1) != 1 || read(go[0], &byte, 1) != 0) _exit(3);
                _exit(saveSettings(state) ? 0 : 4);
            }
        }
        close(ready[1]);
        close(go[0]);
        char byte = 0;
        for (int instance = 0; instance < 2; ++instance) ASSERT_EQ(read(ready[0], &byte, 1), 1);
        close(ready[0]);
        close(go[1]);  // both go at once
        for (const pid_t child : children) {
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, 0), child);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        }
        expectWholeSettings(settingsA(), settingsB(), "after round " + std::to_string(round));
        if (HasFailure()) return;
    }
}

}  // namespace
}  // namespace zarvo
