#pragma once

// GLib's own declaration, so that this header needs none of GLib's.
typedef struct _GAppLaunchContext GAppLaunchContext;

// Startup notification on X11: the desktop shows that an application is starting, and the
// started application's first window may take the focus.
class StartupNotification
{
public:
    // A new launch context, owned by the caller, that announces every launch made with it on
    // the X display and hands the started application the id of that announcement. Without a
    // display it announces nothing.
    static GAppLaunchContext *newLaunchContext();
};
