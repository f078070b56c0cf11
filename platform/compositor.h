#pragma once

// Whether a compositing manager draws the screen. Only then can a window be translucent: on a
// bare X11 screen the transparent pixels of a window come out black.
class Compositor
{
public:
    // Asks the X server whether a compositing manager holds its selection on the screen.
    // True off X11 (a Wayland compositor always composites, offscreen windows are images).
    static bool isRunning();
};
