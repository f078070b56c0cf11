#pragma once

#include <QList>
#include <QWidget>

class PluginManager;
class QCheckBox;
class QComboBox;
class QKeySequenceEdit;
class QLabel;
class QListWidget;
class QStackedWidget;
class QVBoxLayout;
class Settings;

// The settings page: a navigation list of three sections (User, Settings, Plugins) beside a
// stack of scrollable pages, with Save and Cancel under both.
//
// No control is connected to the store: edits stay on the page until Save hands every value
// to its Settings setter, in a fixed order; Cancel loads the stored values again and asks to
// leave the page. Where Save leaves settings unsaved, a line above the buttons says so and why,
// until they are saved after all or the page is loaded again. The plugin cards are built once,
// from the plugins registered at that time.
class SettingsView : public QWidget
{
    Q_OBJECT

public:
    SettingsView(Settings *settings, PluginManager *pluginManager, QWidget *parent = nullptr);
    ~SettingsView() override;

    // Sets every control from the store; drops whatever was left unsaved.
    void loadFromSettings();
    // Selects the section of a command word: "user" the User section, "plugin" the Plugins
    // section, any other word the Settings section.
    void showPage(const QString &command);

Q_SIGNALS:
    void closeRequested();

protected:
    // Turns a wheel over a combo box into a scroll of its page, so that scrolling through the
    // page never changes a choice by accident.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QVBoxLayout *addPage(const QString &title);
    void addSectionLabel(QVBoxLayout *layout, const QString &text);
    void buildPluginsPage();
    void saveToSettings();
    void writeSettings();
    // Shows why settings are not saved, and hides the line once they are.
    void showUnsaved();
    void cancel();
    void enableAllPlugins();
    void disableAllPlugins();

    Settings *m_settings;
    PluginManager *m_pluginManager;
    QListWidget *m_navigation = nullptr;
    QStackedWidget *m_pages = nullptr;
    QKeySequenceEdit *m_hotkeyEdit = nullptr;
    QComboBox *m_themeCombo = nullptr;
    QComboBox *m_searchEngineCombo = nullptr;
    QCheckBox *m_autoStartCheck = nullptr;
    QCheckBox *m_showFloatIconCheck = nullptr;
    QCheckBox *m_autoHideOnFocusLossCheck = nullptr;
    QCheckBox *m_appLaunchRequiresDoubleClickCheck = nullptr;
    QCheckBox *m_showAllAppsWhenSearchEmptyCheck = nullptr;
    QCheckBox *m_pluginAutoEnterCheck = nullptr;
    QLabel *m_unsavedLabel = nullptr;
    // One entry per plugin card, in card order; each control names its plugin in "cmd".
    QList<QCheckBox *> m_pluginEnabledChecks;
    QList<QKeySequenceEdit *> m_pluginHotkeyEdits;
};
