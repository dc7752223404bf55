// Drives the built ZarvoAddress.exe from outside, as another process, and its registry key.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

namespace zarvo::wintest {

// ZarvoAddress.exe, copied beside the test executable by the build.
std::string programPath();

// The program's module loaded as data, for its resources; freed when it goes.
class ProgramImage {
public:
    ProgramImage();
    ~ProgramImage();
    ProgramImage(const ProgramImage&) = delete;
    ProgramImage& operator=(const ProgramImage&) = delete;

    HMODULE module() const { return module_; }
    // The bytes of a resource, empty when it is missing.
    std::vector<unsigned char> resource(const char* type, int id) const;

private:
    HMODULE module_ = nullptr;
};

// HKEY_CURRENT_USER\Software\Kestrane\ZarvoAddress\Settings.
struct StoredValue {
    DWORD type = REG_NONE;
    std::vector<unsigned char> bytes;
    DWORD asDword() const;
    std::string asText() const;  // up to the first NUL
};
void removeSettings();  // the whole Software\Kestrane key
bool settingsKeyExists();
void storeValue(const char* name, DWORD type, const void* data, DWORD size);
void storeDword(const char* name, DWORD value);
void storeText(const char* name, const std::string& text);
std::optional<StoredValue> readValue(const char* name);

// limitX and limitY as the program computes them on this display.
LONG positionLimitX();
LONG positionLimitY();

// The top-left corner a dialog of this outer size gets from DS_CENTER.
POINT centredCorner(const RECT& outer);

// Outer and client size of a dialog built from the program's own template.
struct TemplateSize {
    SIZE outer{};
    SIZE client{};
};
TemplateSize templateSize(int templateId);

// One run of the program, from its start until its window has closed.
class RunningProgram {
public:
    // Starts it, with a show command when one is given, and waits for its main window.
    explicit RunningProgram(int showCommand = -1);
    ~RunningProgram();  // kills it if it is still running
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    // The visible main window, or nullptr when the program never showed one.
    HWND window() const { return window_; }
    // Finds the main window again (after a layout switch replaced it).
    HWND refreshWindow();

    std::string text(int controlId) const;
    // WM_SETTEXT as another program would send it; the field reports the change itself.
    void setText(int controlId, const std::string& text) const;
    bool isChecked(int controlId) const;
    // WM_COMMAND as the menu bar delivers it: carried out before the call returns.
    void command(WORD id) const;
    bool hasControl(int controlId) const { return GetDlgItem(window_, controlId) != nullptr; }

    // Waits until the main window is a new one (posted commands, layout keys).
    bool waitForNewWindow(HWND old);
    // Waits for a dialog box of the program with this caption besides the main window
    // (About box, file dialog, message box); nullptr when none comes.
    HWND waitForDialog(const char* caption) const;
    static bool waitUntilGone(HWND window);

    // Waits for the process to end after its window was told to close; its exit code,
    // or STILL_ACTIVE when it did not end.
    DWORD waitForExit();
    DWORD closeAndWait();  // posts WM_CLOSE to the main window

private:
    PROCESS_INFORMATION process_{};
    HWND window_ = nullptr;
};

}  // namespace zarvo::wintest
