#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

class QWidget;

// The contract of every command plugin. A plugin owns one primary command word and optional
// aliases; the registry (PluginManager) hands it the arguments typed after its word, runs the
// actions of its rows and fetches its page.
//
// A result row (ResultItem) is a QVariantMap with "title", "subtitle", "icon" and "action";
// an action (ResultAction) is a QVariantMap with "type", "data" and "plugin". A row whose "icon"
// names a file of the icon cache that need not be made yet adds "iconSource", the path the icon
// is made from: the window makes it once the row is shown.
class IPlugin : public QObject
{
    Q_OBJECT

public:
    explicit IPlugin(QObject *parent = nullptr) : QObject(parent) {}

    // The primary command word, lower case without blanks.
    virtual QString command() const = 0;
    // Further command words, registered after the primary one in list order.
    virtual QStringList aliases() const { return {}; }
    // A one-line, translated description.
    virtual QString description() const = 0;
    // The rows for the arguments as typed (untrimmed; empty for a bare command word).
    virtual QVariantList query(const QString &args) = 0;
    // Runs an action whose "plugin" names this plugin, whatever its type.
    virtual bool execute(const QVariantMap &action) = 0;
    // Whether the plugin has a page.
    virtual bool hasView() const { return false; }
    // Called with the lower-cased command word just before every view().
    virtual void prepareView(const QString &cmd) { Q_UNUSED(cmd); }
    // The plugin's page, created without a parent on first use; once shown it belongs to the
    // window's page stack, so a plugin keeps it through a QPointer and never deletes it.
    virtual QWidget *view() { return nullptr; }

Q_SIGNALS:
    // The page asks to go back to the result list.
    void viewCloseRequested();
};
