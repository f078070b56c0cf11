// Times a window from the X server itself, so that no polling or tool start-up is counted
// (bench/measure-x11, bench/measure-cd, bench/measure-settings):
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
//   window_timer type <title> <seconds> <icon-folder> <line> <command...>
//       starts the command as above and types the line into its window, a key every 5 ms (no
//       pause in which the launcher would search for a part of it); "rows <microseconds>",
//       counted from the last key, once the window changes its size (the rows of the line are
//       shown), watched from 80 ms after the last key, when the command line has settled and
//       the launcher has not searched yet. 300 ms after the last key, Escape; then the rounds
//       of probe, for that many seconds after the last key, <ms> counted from the last key.
//       A line that ends in a newline is entered: the first round presses Return instead of
//       Escape, and prints "enter <ms> <microseconds> <icons>" once the window is unmapped, which
//       the launcher does once it has run the chosen row.
//   window_timer hotkey <title>
//       presses Ctrl+Alt+Space once and prints "hotkey <microseconds>" once the window of that
//       title, of a program already running, is mapped or unmapped in answer
//
// There is no window manager on the measuring server, so this tool gives a newly mapped window
// the input focus, as a window manager would: the keys go to it, not to whatever lies below
// the pointer.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <initializer_list>
#include <string>
#include <sys/select.h>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto KeyGap = std::chrono::milliseconds(30);

// The window whose size tells that the rows of a typed line are shown, its height before,
// and when the last key of the line was pressed.
struct RowsWatch
{
    Window window = None;
    int height = 0;
    Clock::time_point lastKey;
} g_rows;

long long microsecondsSince(Clock::time_point start);

void noteRows(const XEvent &event)
{
    if (g_rows.window == None || event.type != ConfigureNotify || event.xconfigure.window != g_rows.window
        || event.xconfigure.height == g_rows.height)
        return;
    std::printf("rows %lld\n", microsecondsSince(g_rows.lastKey));
    std::fflush(stdout);
    g_rows.window = None;
}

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
            noteRows(event);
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

// Takes the events that come until the moment, noting the rows.
void pumpUntil(Display *display, Clock::time_point until)
{
    for (;;) {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            noteRows(event);
        }
        const auto left = std::chrono::duration_cast<std::chrono::microseconds>(until - Clock::now()).count();
        if (left <= 0)
            return;
        fd_set fds;
        FD_ZERO(&fds);
        FD_SET(ConnectionNumber(display), &fds);
        timeval wait{0, long(std::min<long long>(left, 100000))};
        select(ConnectionNumber(display) + 1, &fds, nullptr, nullptr, &wait);
    }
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

// Types the text through XTEST, a key every 5 ms, Shift held where the character needs it.
// Printable ASCII characters are their own keysyms.
void typeLine(Display *display, const char *text)
{
    const KeyCode shift = XKeysymToKeycode(display, XK_Shift_L);
    for (const char *c = text; *c; ++c) {
        const KeySym key = *c == ' ' ? XK_space : KeySym(static_cast<unsigned char>(*c));
        const KeyCode code = XKeysymToKeycode(display, key);
        const bool shifted = XkbKeycodeToKeysym(display, code, 0, 0) != key;
        if (shifted)
            XTestFakeKeyEvent(display, shift, True, 0);
        XTestFakeKeyEvent(display, code, True, 0);
        XTestFakeKeyEvent(display, code, False, 0);
        if (shifted)
            XTestFakeKeyEvent(display, shift, False, 0);
        XFlush(display);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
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
    pumpUntil(display, Clock::now() + KeyGap);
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

// The top-level window of that title, mapped or not; None where there is none.
Window windowTitled(Display *display, const char *title)
{
    Window root = None;
    Window parent = None;
    Window *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
        return None;
    Window found = None;
    for (unsigned int i = 0; i < count && found == None; ++i)
        if (hasTitle(display, children[i], title))
            found = children[i];
    XFree(children);
    return found;
}

// Presses the hotkey and times the window's answer; false when it gave none.
bool timeHotkey(Display *display, const char *title)
{
    const Window window = windowTitled(display, title);
    XWindowAttributes attributes;
    if (window == None || !XGetWindowAttributes(display, window, &attributes))
        return false;
    const auto pressed = Clock::now();
    pressKeys(display, {XK_Control_L, XK_Alt_L, XK_space});
    if (waitFor(display, attributes.map_state != IsViewable, title, window) == None)
        return false;
    std::printf("hotkey %lld\n", microsecondsSince(pressed));
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    const bool start = argc >= 4 && std::strcmp(argv[1], "start") == 0;
    const bool probing = argc >= 6 && std::strcmp(argv[1], "probe") == 0;
    const bool typing = argc >= 7 && std::strcmp(argv[1], "type") == 0;
    const bool hotkey = argc == 3 && std::strcmp(argv[1], "hotkey") == 0;
    if (!start && !probing && !typing && !hotkey) {
        std::fprintf(stderr,
                     "usage: %s start <title> <command...> | probe <title> <seconds> <icon-folder> <command...>"
                     " | type <title> <seconds> <icon-folder> <line> <command...> | hotkey <title>\n",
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
    if (hotkey)
        return timeHotkey(display, title) ? 0 : 1;
    const auto launched = Clock::now();
    const pid_t pid = startQuietly(argv + (typing ? 6 : probing ? 5 : 3));
    Window window = waitFor(display, true, title);
    if (window == None)
        return 1;
    const auto firstMap = Clock::now();
    std::printf("start %lld %d\n", microsecondsSince(launched), int(pid));
    std::fflush(stdout);

    if (probing || typing) {
        giveFocus(display, window);
        const char *iconFolder = argv[4];
        Clock::time_point from = firstMap;
        std::string line = typing ? argv[5] : "";
        const bool entered = !line.empty() && line.back() == '\n';
        if (entered)
            line.pop_back();
        if (typing) {
            typeLine(display, line.c_str());
            from = Clock::now();
            // The window's size once the keys are taken (the command line may change it), well
            // before the launcher searches.
            pumpUntil(display, from + std::chrono::milliseconds(80));
            XWindowAttributes attributes;
            XGetWindowAttributes(display, window, &attributes);
            g_rows = {window, attributes.height, from};
            pumpUntil(display, g_rows.lastKey + std::chrono::milliseconds(300) - KeyGap);
        }
        const auto end = from + std::chrono::milliseconds(long(std::atof(argv[3]) * 1000));
        for (bool first = true; Clock::now() < end; first = false) {
            const bool enter = first && entered;
            if (!probe(display, enter ? "enter" : "key", {enter ? XK_Return : XK_Escape}, false, title, window, from,
                       iconFolder)
                || !probe(display, "hotkey", {XK_Control_L, XK_Alt_L, XK_space}, true, title, window, from,
                          iconFolder))
                return 1;
        }
    }
    XCloseDisplay(display);
    return 0;
}
