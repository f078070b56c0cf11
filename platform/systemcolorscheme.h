#pragma once

#include <QObject>
#include <QPointer>

class QDBusVariant;
class QDBusPendingCallWatcher;
class QPalette;

// The desktop's light or dark preference, and a signal when it changes.
//
// The desktop portal's "color-scheme" setting (namespace "org.freedesktop.appearance") is asked
// once over the session bus and followed through the portal's SettingChanged signal; 1 means
// dark and 2 light. Without a portal, or while it states no preference, the scheme is guessed
// from the application palette: a window colour darker than its text colour means dark.
//
// The program reads one process-wide source, instance(); a test puts its own subclass in place
// with setInstance() and overrides colorScheme().
class SystemColorScheme : public QObject
{
    Q_OBJECT

public:
    enum class Scheme { Unknown, Light, Dark };
    Q_ENUM(Scheme)

    // The source in use: the one given to setInstance(), else the desktop's, created and
    // attached to the desktop on first use (a child of the application object, when one exists).
    static SystemColorScheme *instance();
    // Replaces the source that instance() returns; nullptr goes back to the desktop's. The
    // caller keeps ownership; a source that is destroyed is forgotten.
    static void setInstance(SystemColorScheme *source);

    // A detached source: it guesses from the palette only until followDesktop() is called.
    explicit SystemColorScheme(QObject *parent = nullptr);
    ~SystemColorScheme() override;

    // The scheme as the desktop reports it now.
    virtual Scheme colorScheme() const;

    // Asks the portal (without waiting for its answer), subscribes to its changes and watches
    // the application palette; colorSchemeChanged follows whenever colorScheme() changes.
    void followDesktop();

    // The portal's "color-scheme" value as a scheme: 1 dark, 2 light, anything else (0 "no
    // preference", a value of another type) unknown. Nested variants are unwrapped, since
    // portals answer Read() with a variant inside a variant.
    static Scheme schemeFromPortalValue(const QVariant &value);
    // Dark when the palette's window colour is darker than its window text colour.
    static Scheme schemeFromPalette(const QPalette &palette);

Q_SIGNALS:
    void colorSchemeChanged(SystemColorScheme::Scheme scheme);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private Q_SLOTS:
    // Subscribed by signature, which is how QtDBus delivers a bus signal to a receiver.
    void portalSettingChanged(const QString &group, const QString &key, const QDBusVariant &value);

private:
    void portalReadFinished(QDBusPendingCallWatcher *watcher);
    void setPortalScheme(Scheme scheme);
    // Emits colorSchemeChanged when colorScheme() differs from what was last reported.
    void reportIfChanged();

    Scheme m_portalScheme = Scheme::Unknown;
    Scheme m_reported = Scheme::Unknown;
    bool m_following = false;

    static QPointer<SystemColorScheme> s_installed;
    static QPointer<SystemColorScheme> s_desktop;
};
