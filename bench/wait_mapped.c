/* Starts a program and prints the seconds until it maps a top-level window whose title holds a
   given text, watching the X server's own notifications (no polling), then ends the program.
     wait-mapped TITLE PROGRAM [ARGS...]
   Exit status: 0 with the time on standard output; 1 when the program ended, or showed no such
   window within 60 s; 2 on a usage or display error. Used by the start-up benchmarks. */
#define _POSIX_C_SOURCE 200809L
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

/* The window's title, or that of the first child that has one (a window manager's frame). */
static int titleHolds(Display* display, Window window, const char* text, int depth) {
    char* name = NULL;
    int found = 0;
    if (XFetchName(display, window, &name) && name) {
        found = strstr(name, text) != NULL;
        XFree(name);
        if (found) return 1;
    }
    if (depth > 0) {
        Window root, parent, *children = NULL;
        unsigned int count = 0;
        if (XQueryTree(display, window, &root, &parent, &children, &count)) {
            for (unsigned int i = 0; i < count && !found; ++i) found = titleHolds(display, children[i], text, depth - 1);
            if (children) XFree(children);
        }
    }
    return found;
}

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: wait-mapped TITLE PROGRAM [ARGS...]\n");
        return 2;
    }
    Display* display = XOpenDisplay(NULL);
    if (!display) {
        fprintf(stderr, "wait-mapped: cannot open the display\n");
        return 2;
    }
    Window root = DefaultRootWindow(display);
    XSelectInput(display, root, SubstructureNotifyMask);
    XSync(display, False);

    const double start = now();
    pid_t child = fork();
    if (child == 0) {
        setpgid(0, 0);
        execvp(argv[2], argv + 2);
        _exit(127);
    }
    int status = 1;
    struct pollfd watch = {ConnectionNumber(display), POLLIN, 0};
    while (now() - start < 60) {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == MapNotify && titleHolds(display, event.xmap.window, argv[1], 2)) {
                printf("%.6f\n", now() - start);
                status = 0;
                goto done;
            }
        }
        if (waitpid(child, NULL, WNOHANG) == child) {
            fprintf(stderr, "wait-mapped: %s ended before showing \"%s\"\n", argv[2], argv[1]);
            return 1;
        }
        poll(&watch, 1, 5);
    }
    fprintf(stderr, "wait-mapped: no window \"%s\" within 60 s\n", argv[1]);
done:
    kill(-child, SIGKILL);
    waitpid(child, NULL, 0);
    XCloseDisplay(display);
    return status;
}
