// Drives the built ZarvoAddress.exe from outside, as another process, and its registry key.
#include "tests/windows/program_under_test.h"

#include <cstring>

namespace zarvo::wintest {

namespace {

constexpr const char* kCaption = "Zarvo Address";
constexpr const char* kVendorKey = "Software\\Kestrane";
// removeSettings deletes from kVendorKey down, so this path has to stay below that key for a test
// to start without stored values.
constexpr const char* kSettingsKey = "Software\\Kestrane\\ZarvoAddress\\Settings";
// Generous: a cold Wine start takes a few seconds; nothing here should take that long.
constexpr DWORD kWaitMs = 30000;
// Up to 1500 rounds fit in kWaitMs (30000 / 20). Time spent inside the searches is not counted, so
// a real wait can last a little longer.
constexpr DWORD kPollMs = 20;
constexpr LRESULT kSendFailed = -1;

// The timeout and SMTO_ABORTIFHUNG keep a stuck program from blocking the test run. The system
// carries the buffers of WM_GETTEXT and WM_SETTEXT across the process boundary, so callers may
// pass their own pointers.
LRESULT sendTo(HWND target, UINT message, WPARAM wParam, LPARAM lParam) {
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutA(target, message, wParam, lParam, SMTO_ABORTIFHUNG, kWaitMs, &result))
        return kSendFailed;
    return static_cast<LRESULT>(result);
}

struct WindowSearch {
    DWORD processId;
    HWND skip;
    HWND found;
};

// Returning FALSE ends the enumeration and makes EnumWindows itself return FALSE, so the caller
// must judge by found, not by that result.
BOOL CALLBACK matchMainWindow(HWND window, LPARAM data) {
    auto* search = reinterpret_cast<WindowSearch*>(data);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    char caption[64] = {};
    GetWindowTextA(window, caption, sizeof caption);
    if (owner == search->processId && window != search->skip && IsWindowVisible(window) &&
        std::strcmp(caption, kCaption) == 0) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

// The visible main window of the process other than skip, waiting for it to appear.
HWND findMainWindow(DWORD processId, HANDLE process, HWND skip) {
    for (DWORD waited = 0; waited < kWaitMs; waited += kPollMs) {
        // The caption names the window; the process id tells our run from any other.
        HWND candidate = FindWindowA(nullptr, kCaption);
        DWORD owner = 0;
        if (candidate) GetWindowThreadProcessId(candidate, &owner);
        if (candidate && owner == processId && candidate != skip && IsWindowVisible(candidate)) return candidate;
        // FindWindowA yields just one window with this caption. If that is another run's window, a
        // hidden one or skip, ours may still stand behind it, so all top-level windows are gone
        // through.
        WindowSearch search{processId, skip, nullptr};
        EnumWindows(matchMainWindow, reinterpret_cast<LPARAM>(&search));
        if (search.found) return search.found;
        // Waiting on the process serves as the pause between rounds and also ends the search at
        // once when the program exits.
        if (WaitForSingleObject(process, kPollMs) == WAIT_OBJECT_0) return nullptr;
    }
    return nullptr;
}

// TRUE for WM_INITDIALOG leaves the initial focus to the dialog manager, and FALSE for the rest
// leaves them to default handling. None of the program's own code runs.
INT_PTR CALLBACK inertDialogProc(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }

}  // namespace

// The program is expected beside the test executable: the path is cut behind its last backslash,
// so C:\out\tests.exe leads to C:\out\ZarvoAddress.exe.
std::string programPath() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    char* lastSlash = std::strrchr(path, '\\');
    if (lastSlash) lastSlash[1] = '\0';
    return std::string(path) + "ZarvoAddress.exe";
}

ProgramImage::ProgramImage() {
    module_ = LoadLibraryExA(programPath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
}

ProgramImage::~ProgramImage() {
    if (module_) FreeLibrary(module_);
}

// Returns a copy, which stays valid after the module is freed. Empty when the module, the resource
// or its data is missing.
std::vector<unsigned char> ProgramImage::resource(const char* type, int id) const {
    if (!module_) return {};
    HRSRC found = FindResourceA(module_, MAKEINTRESOURCEA(id), type);
    if (!found) return {};
    HGLOBAL loaded = LoadResource(module_, found);
    const auto* bytes = static_cast<const unsigned char*>(LockResource(loaded));
    if (!bytes) return {};
    return std::vector<unsigned char>(bytes, bytes + SizeofResource(module_, found));
}

// Takes at most four bytes, lowest first: E3 0F 30 02 gives 0x02300FE3. A shorter value leaves the
// upper bytes 0, and bytes past the fourth are ignored.
DWORD StoredValue::asDword() const {
    DWORD value = 0;
    std::memcpy(&value, bytes.data(), bytes.size() < sizeof value ? bytes.size() : sizeof value);
    return value;
}

// Stops at the first null byte; without one, find returns npos and the whole value is taken.
std::string StoredValue::asText() const {
    std::string text(bytes.begin(), bytes.end());
    return text.substr(0, text.find('\0'));
}

// RegDeleteKeyA cannot remove a key that has subkeys, so the tree goes first. Results are ignored
// because having no key is a normal state here.
void removeSettings() {
    RegDeleteTreeA(HKEY_CURRENT_USER, kVendorKey);
    RegDeleteKeyA(HKEY_CURRENT_USER, kVendorKey);
}

bool settingsKeyExists() {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

void storeValue(const char* name, DWORD type, const void* data, DWORD size) {
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                        &key, nullptr) != ERROR_SUCCESS)
        return;
    RegSetValueExA(key, name, 0, type, static_cast<const BYTE*>(data), size);
    RegCloseKey(key);
}

void storeDword(const char* name, DWORD value) { storeValue(name, REG_DWORD, &value, sizeof value); }

void storeText(const char* name, const std::string& text) {
    // The stored size includes the terminating null, so 300 characters take 301 bytes.
    storeValue(name, REG_SZ, text.c_str(), static_cast<DWORD>(text.size() + 1));
}

std::optional<StoredValue> readValue(const char* name) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return std::nullopt;
    StoredValue value;
    DWORD size = 0;
    // With no buffer, this call only reports the type and size, which the second call needs.
    LONG status = RegQueryValueExA(key, name, nullptr, &value.type, nullptr, &size);
    if (status == ERROR_SUCCESS) {
        value.bytes.resize(size);
        status = RegQueryValueExA(key, name, nullptr, &value.type, value.bytes.data(), &size);
        // The running program may have stored a shorter value between the two calls; size now
        // holds what was really read.
        value.bytes.resize(size);
    }
    RegCloseKey(key);
    if (status != ERROR_SUCCESS) return std::nullopt;
    return value;
}

LONG positionLimitX() { return GetSystemMetrics(SM_CXMAXIMIZED) - 40; }
LONG positionLimitY() { return GetSystemMetrics(SM_CYMAXIMIZED) - 32; }

POINT centredCorner(const RECT& outer) {
    RECT work = {};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    LONG width = outer.right - outer.left;
    LONG height = outer.bottom - outer.top;
    // Adding both edges also centres in a work area that does not start at 0: edges 60 and 1920
    // with a width of 400 give (60 + 1920 - 400) / 2 = 790.
    return POINT{(work.left + work.right - width) / 2, (work.top + work.bottom - height) / 2};
}

// Measures a real dialog, because the pixel size of a template depends on its font and the window
// frame. If the template cannot be loaded or created, the size stays as default-constructed.
TemplateSize templateSize(int templateId) {
    TemplateSize size;
    ProgramImage image;
    std::vector<unsigned char> bytes = image.resource(RT_DIALOG, templateId);
    if (bytes.empty()) return size;
    HWND dialog = CreateDialogIndirectParamA(image.module(), reinterpret_cast<LPCDLGTEMPLATEA>(bytes.data()), nullptr,
                                             inertDialogProc, 0);
    if (!dialog) return size;
    RECT outer = {};
    RECT client = {};
    GetWindowRect(dialog, &outer);
    GetClientRect(dialog, &client);
    size.outer = SIZE{outer.right - outer.left, outer.bottom - outer.top};
    size.client = SIZE{client.right, client.bottom};
    DestroyWindow(dialog);
    return size;
}

RunningProgram::RunningProgram(int showCommand) {
    std::string path = programPath();
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    if (showCommand >= 0) {
        startup.dwFlags = STARTF_USESHOWWINDOW;
        startup.wShowWindow = static_cast<WORD>(showCommand);
    }
    if (!CreateProcessA(path.c_str(), nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process_)) {
        // A null hProcess tells the destructor and waitForExit that nothing was started.
        process_ = PROCESS_INFORMATION{};
        return;
    }
    // Idle does not yet mean that the main window is visible, so findMainWindow goes on polling.
    WaitForInputIdle(process_.hProcess, kWaitMs);
    window_ = findMainWindow(process_.dwProcessId, process_.hProcess, nullptr);
}

RunningProgram::~RunningProgram() {
    if (!process_.hProcess) return;
    // Still running here means a test left early, for instance through a failed ASSERT.
    // Termination is asynchronous, hence the second wait: the program must be gone before TearDown
    // removes the settings.
    if (WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) {
        TerminateProcess(process_.hProcess, 99);
        WaitForSingleObject(process_.hProcess, kWaitMs);
    }
    CloseHandle(process_.hThread);
    CloseHandle(process_.hProcess);
}

HWND RunningProgram::refreshWindow() {
    window_ = findMainWindow(process_.dwProcessId, process_.hProcess, nullptr);
    return window_;
}

// Old and new window may exist side by side, so old is excluded from the search. If no replacement
// appears, window_ keeps its value.
bool RunningProgram::waitForNewWindow(HWND old) {
    HWND replacement = findMainWindow(process_.dwProcessId, process_.hProcess, old);
    if (!replacement) return false;
    window_ = replacement;
    // The switch is over once the old window is gone.
    return waitUntilGone(old);
}

HWND RunningProgram::waitForDialog(const char* caption) const {
    for (DWORD waited = 0; waited < kWaitMs; waited += kPollMs) {
        // "#32770" is the system's dialog class. Each search continues behind the last candidate,
        // so another process's dialog with the same caption does not hide ours.
        for (HWND candidate = FindWindowExA(nullptr, nullptr, "#32770", caption); candidate;
             candidate = FindWindowExA(nullptr, candidate, "#32770", caption)) {
            DWORD owner = 0;
            GetWindowThreadProcessId(candidate, &owner);
            if (owner == process_.dwProcessId && candidate != window_ && IsWindowVisible(candidate)) return candidate;
        }
        if (WaitForSingleObject(process_.hProcess, kPollMs) == WAIT_OBJECT_0) return nullptr;
    }
    return nullptr;
}

bool RunningProgram::waitUntilGone(HWND window) {
    for (DWORD waited = 0; IsWindow(window) && waited < kWaitMs; waited += kPollMs) Sleep(kPollMs);
    return !IsWindow(window);
}

std::string RunningProgram::text(int controlId) const {
    HWND control = GetDlgItem(window_, controlId);
    // The bracketed texts make a failed read differ from an empty field in a comparison.
    if (!control) return "<no control>";
    char buffer[512] = {};
    if (sendTo(control, WM_GETTEXT, sizeof buffer, reinterpret_cast<LPARAM>(buffer)) == kSendFailed)
        return "<no answer>";
    return buffer;
}

void RunningProgram::setText(int controlId, const std::string& text) const {
    if (HWND control = GetDlgItem(window_, controlId))
        sendTo(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

// A missing control or an unanswered message counts as not checked.
bool RunningProgram::isChecked(int controlId) const {
    HWND control = GetDlgItem(window_, controlId);
    return control && sendTo(control, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

// Sent, so it returns once the command is carried out. A command that opens a modal window would
// hold this call until that closes or the timeout passes; such commands are better posted.
void RunningProgram::command(WORD id) const { sendTo(window_, WM_COMMAND, id, 0); }

// STILL_ACTIVE stands for a program that never started or did not end within kWaitMs.
DWORD RunningProgram::waitForExit() {
    if (!process_.hProcess || WaitForSingleObject(process_.hProcess, kWaitMs) != WAIT_OBJECT_0) return STILL_ACTIVE;
    DWORD code = STILL_ACTIVE;
    GetExitCodeProcess(process_.hProcess, &code);
    return code;
}

DWORD RunningProgram::closeAndWait() {
    if (window_) PostMessageA(window_, WM_CLOSE, 0, 0);
    return waitForExit();
}

}  // namespace zarvo::wintest
