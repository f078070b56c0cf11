#pragma once

#include <QString>

#include <cstdint>

struct xcb_connection_t;

// A second X client for the tests under Xvfb: it stands in for another program on the desktop
// that holds, or tries to take, key grabs on the root window, changes the keyboard map or
// owns a selection.
class X11TestClient
{
public:
    X11TestClient();
    ~X11TestClient();
    X11TestClient(const X11TestClient &) = delete;
    X11TestClient &operator=(const X11TestClient &) = delete;

    bool isConnected() const { return m_connection != nullptr; }

    // Grabs the key that produces the keysym with exactly these X modifier bits and keeps it;
    // returns whether the server granted it.
    bool grab(uint32_t keysym, uint16_t modifiers);
    // Whether no other client holds the combination: grabs it and lets it go at once.
    bool canGrab(uint32_t keysym, uint16_t modifiers);
    void ungrabAll();
    // Exchanges the keys that produce the two keysyms on the server's keyboard map, as a
    // change of layout would; every client is told by a MappingNotify. False on failure.
    bool swapKeys(uint32_t keysymA, uint32_t keysymB);
    // Takes a selection, as a compositing manager takes "_NET_WM_CM_S0"; the client holds it
    // until it is destroyed.
    bool ownSelection(const char *name);

private:
    xcb_connection_t *m_connection = nullptr;
    uint32_t m_root = 0;
};

// Presses keys as a user would, in xdotool's key syntax ("ctrl+alt+space").
bool pressKeys(const QString &keys);
// Holds the keys down for the given time (the server's auto-repeat runs), then lets go.
bool holdKeys(const QString &keys, int milliseconds);

// X keysyms and modifier bits the tests use.
namespace XKeys {
constexpr uint32_t Space = 0x20;
constexpr uint32_t A = 0x61;
constexpr uint32_t T = 0x74;
constexpr uint32_t F1 = 0xffbe;
constexpr uint32_t F5 = 0xffc2;
constexpr uint32_t F6 = 0xffc3;
constexpr uint16_t Shift = 0x01;
constexpr uint16_t Lock = 0x02;
constexpr uint16_t Control = 0x04;
constexpr uint16_t Alt = 0x08;  // Mod1
constexpr uint16_t NumLock = 0x10; // Mod2 on the server's default map
} // namespace XKeys
