// Times a window from the X server itself, so that no polling or tool start-up is counted
// (bench/measure-x11):
//   window_timer start <title> <command...>
//       starts the command in a process group of its own and prints "start <microseconds>
//       <pid>" once a window of that title is mapped; the command keeps running
//   window_timer probe <title> <seconds> <icon-folder> <command...>
//       starts the command as above, then answers how soon it takes keys, again and again for
//       that many seconds after the first map, and ends with the window mapped. Each round:
//         30 ms after the window is mapped, Escape; "key <ms> <microseconds> <icons>" once
//         the window is unmapped;
//         30 ms after the window is unmapped, Ctrl+Alt+Space; "hotkey <ms> <microseconds>
//         <icons>" once the window is mapped again.
//       <ms> is when the key was pressed, counted from the first map, and <icons> the number of
//       files in the icon folder once the window answered (it grows while icons are made).
//
// There is no window manager on the measuring server, so this tool gives a newly mapped window
// the input focus, as a window manager would: the keys go to it, not to whatever lies below
// the pointer.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <initializer_list>
#include <sys/select.h>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto KeyGap = std::chrono::milliseconds(30);

bool hasTitle(Display *display, Window window, const char *title)
{
    char *name = nullptr;
    const bool match = XFetchName(display, window, &name) && name && std::strcmp(name, title) == 0;
    XFree(name);
    return match;
}

// Waits for a window of that title to be mapped (mapped true) or for the
// window `known` to be unmapped (mapped false). Returns the window, or None.
Window waitFor(Display *display, bool mapped, const char *title, Window known = None)
{
    // Long enough for a program under a profiler; one that takes longer is broken anyway.
    const auto deadline = Clock::now() + std::chrono::seconds(120);
    while (Clock::now() < deadline) {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (mapped && event.type == MapNotify && hasTitle(display, event.xmap.window, title))
                return event.xmap.window;
            if (!mapped && event.type == UnmapNotify && event.xunmap.window == known)
                return known;
        }
        fd_set fds;
        FD_ZERO(&fds);
        FD_SET(ConnectionNumber(display), &fds);
        timeval wait{0, 100000};
        select(ConnectionNumber(display) + 1, &fds, nullptr, nullptr, &wait);
    }
    std::fprintf(stderr, "no window \"%s\" was %s\n", title, mapped ? "mapped" : "unmapped");
    return None;
}

// In a group of its own, so that the command ends together with whatever it started (a
// profiler and the program under it).
pid_t startQuietly(char *command[])
{
    const pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        execvp(command[0], command);
        _exit(127);
    }
    return pid;
}

void pressKeys(Display *display, std::initializer_list<KeySym> keys)
{
    for (KeySym key : keys)
        XTestFakeKeyEvent(display, XKeysymToKeycode(display, key), True, 0);
    for (auto key = std::rbegin(keys); key != std::rend(keys); ++key)
        XTestFakeKeyEvent(display, XKeysymToKeycode(display, *key), False, 0);
    XFlush(display);
}

void giveFocus(Display *display, Window window)
{
    XSetInputFocus(display, window, RevertToPointerRoot, CurrentTime);
    XFlush(display);
}

long long microsecondsSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
}

int filesIn(const char *folder)
{
    DIR *entries = opendir(folder);
    if (!entries)
        return 0;
    int count = 0;
    while (const dirent *entry = readdir(entries))
        count += entry->d_name[0] != '.';
    closedir(entries);
    return count;
}

// The window may go away between its map and the focus request; that is no reason to end.
int ignoreErrors(Display *, XErrorEvent *)
{
    return 0;
}

// Presses the keys 30 ms after the last answer and waits until the window is mapped or
// unmapped; prints the probe's line. False when the window did not answer.
bool probe(Display *display, const char *what, std::initializer_list<KeySym> keys, bool mapped,
           const char *title, Window &window, Clock::time_point firstMap, const char *iconFolder)
{
    std::this_thread::sleep_for(KeyGap);
    const auto pressed = Clock::now();
    pressKeys(display, keys);
    const Window answered = waitFor(display, mapped, title, window);
    if (answered == None)
        return false;
    const long long latency = microsecondsSince(pressed);
    const long long at = std::chrono::duration_cast<std::chrono::milliseconds>(pressed - firstMap).count();
    std::printf("%s %lld %lld %d\n", what, at, latency, filesIn(iconFolder));
    std::fflush(stdout);
    if (mapped) {
        window = answered;
        giveFocus(display, window);
    }
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    const bool start = argc >= 4 && std::strcmp(argv[1], "start") == 0;
    const bool probing = argc >= 6 && std::strcmp(argv[1], "probe") == 0;
    if (!start && !probing) {
        std::fprintf(stderr, "usage: %s start <title> <command...> | probe <title> <seconds> <icon-folder> <command...>\n",
                     argv[0]);
        return 2;
    }
    Display *display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "cannot open the display\n");
        return 1;
    }
    XSetErrorHandler(ignoreErrors);
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, False);

    const char *title = argv[2];
    const auto launched = Clock::now();
    const pid_t pid = startQuietly(argv + (probing ? 5 : 3));
    Window window = waitFor(display, true, title);
    if (window == None)
        return 1;
    const auto firstMap = Clock::now();
    std::printf("start %lld %d\n", microsecondsSince(launched), int(pid));
    std::fflush(stdout);

    if (probing) {
        giveFocus(display, window);
        const auto end = firstMap + std::chrono::milliseconds(long(std::atof(argv[3]) * 1000));
        const char *iconFolder = argv[4];
        while (Clock::now() < end) {
            if (!probe(display, "key", {XK_Escape}, false, title, window, firstMap, iconFolder)
                || !probe(display, "hotkey", {XK_Control_L, XK_Alt_L, XK_space}, true, title, window, firstMap,
                          iconFolder))
                return 1;
        }
    }
    XCloseDisplay(display);
    return 0;
}
