// The program's entry point: start-up, the message loop, and saving on the way out.
#include "ui/app.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE /*previous*/, LPSTR /*commandLine*/, int showCommand) {
    using namespace zarvo;
    g_instance = instance;
    if (!startProgram(showCommand)) return 0;

    MSG message = {};
    int got;
    while ((got = GetMessageA(&message, nullptr, 0, 0)) > 0) processMessage(message);
    if (got < 0) message.wParam = 0;  // the loop broke down rather than being asked to end

    finishProgram();
    return static_cast<int>(message.wParam);
}
