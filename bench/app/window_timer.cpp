// Times how long a window takes to appear, watched from the X server itself so that no
// polling or tool start-up is counted (bench/measure-x11):
//   window_timer start <title> <program>   start the program, print "<microseconds> <pid>"
//                                          once a window of that title is mapped; the
//                                          program keeps running
//   window_timer hotkey <title>            press Ctrl+Alt+Space and print the microseconds
//                                          until a window of that title is mapped
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/select.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

bool hasTitle(Display *display, Window window, const char *title)
{
    char *name = nullptr;
    const bool match = XFetchName(display, window, &name) && name && std::strcmp(name, title) == 0;
    XFree(name);
    return match;
}

// Waits up to ten seconds for a window of that title to be mapped.
bool waitForMap(Display *display, const char *title)
{
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < deadline) {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == MapNotify && hasTitle(display, event.xmap.window, title))
                return true;
        }
        fd_set fds;
        FD_ZERO(&fds);
        FD_SET(ConnectionNumber(display), &fds);
        timeval wait{0, 100000};
        select(ConnectionNumber(display) + 1, &fds, nullptr, nullptr, &wait);
    }
    std::fprintf(stderr, "no window \"%s\" was mapped\n", title);
    return false;
}

pid_t startQuietly(const char *program)
{
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        execl(program, program, static_cast<char *>(nullptr));
        _exit(127);
    }
    return pid;
}

void pressHotkey(Display *display)
{
    const KeySym keys[] = {XK_Control_L, XK_Alt_L, XK_space};
    for (KeySym key : keys)
        XTestFakeKeyEvent(display, XKeysymToKeycode(display, key), True, 0);
    for (int i = 2; i >= 0; --i)
        XTestFakeKeyEvent(display, XKeysymToKeycode(display, keys[i]), False, 0);
    XFlush(display);
}

long long microsecondsSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
}

} // namespace

int main(int argc, char *argv[])
{
    const bool start = argc == 4 && std::strcmp(argv[1], "start") == 0;
    const bool hotkey = argc == 3 && std::strcmp(argv[1], "hotkey") == 0;
    if (!start && !hotkey) {
        std::fprintf(stderr, "usage: %s start <title> <program> | hotkey <title>\n", argv[0]);
        return 2;
    }
    Display *display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "cannot open the display\n");
        return 1;
    }
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, False);

    const auto t0 = Clock::now();
    pid_t pid = 0;
    if (start)
        pid = startQuietly(argv[3]);
    else
        pressHotkey(display);
    if (!waitForMap(display, argv[2]))
        return 1;
    const long long elapsed = microsecondsSince(t0);

    if (start)
        std::printf("%lld %d\n", elapsed, int(pid));
    else
        std::printf("%lld\n", elapsed);
    XCloseDisplay(display);
    return 0;
}
