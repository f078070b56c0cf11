#pragma once

#include "iconmaker.h"

#include <QHash>
#include <QIcon>
#include <QList>
#include <QPoint>
#include <QSet>
#include <QSize>
#include <QString>
#include <QVariantList>
#include <QWidget>

#include <optional>

class AppLauncher;
class CommandLineEdit;
class PluginManager;
class QHBoxLayout;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QProgressDialog;
class QPushButton;
class QShortcut;
class QStackedWidget;
class QTimer;
class Settings;
class Updater;
class WindowAgent;

// The launcher window: a frameless window with its own title bar, the command line, a hint
// line, the pinned-application bar and a page stack whose first page is the result list.
// Hiding never clears anything; the window is shown and hidden many times in a run.
class MainWindow : public QWidget
{
    Q_OBJECT

public:
    MainWindow(AppLauncher *launcher, PluginManager *pluginManager, Settings *settings,
               Updater *updater, QWidget *parent = nullptr);
    ~MainWindow() override;

    // The web-search address of the stored engine for a text (percent-encoded as UTF-8).
    QString webSearchUrl(const QString &text) const;

public Q_SLOTS:
    bool openPluginView(const QString &command);
    void activateCommand(const QString &command);
    void showAndActivate();

public:
    // The one toggle rule of the hotkey, the tray icon and the floating icon: a window shown on
    // the workspace the user is on (even one behind others) hides; a hidden one, or one left
    // shown on another workspace, is shown there and activated (showAndActivate).
    void toggleVisibility();

private Q_SLOTS:
    void performSearch();
    void launchCurrent();
    void moveSelection(int delta);

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void buildTitleBar();
    void buildContent();
    void connectSignals();
    void createShortcuts();

    // Search and rows
    // Searches for the current line; an open page is left unless keepOpenPage is set or the
    // line still names the page's command.
    void runSearch(bool keepOpenPage);
    void setResults(const QVariantList &items);
    void addRows(qsizetype count);
    void addMoreRows();
    void showNewRowIcons(const QHash<QString, QString> &iconOfPath);
    void checkShownRowIcons();
    void takeRowIcons(const QList<IconMaker::Made> &icons);
    void updateCommandHint();
    QVariantMap webSearchRow(const QString &trimmedLine) const;
    bool pinnedBarShouldShow() const;

    // Running rows
    void onItemClicked(QListWidgetItem *item);
    void onItemDoubleClicked(QListWidgetItem *item);
    void showResultContextMenu(const QPoint &pos);

    // Pages
    void closePluginView();
    void collapseStack();
    void setSelectionShortcutsEnabled(bool enabled);
    void openUserManagement();

    // Pinned applications
    void refreshPinnedApps();
    void setPinnedButtonName(QPushButton *button, const QString &name);
    void fitPinnedButtons();
    void launchPinnedApp(const QString &path);
    void showPinnedAppMenu(QWidget *button, const QString &path, const QPoint &pos);

    // Update prompts
    void onUpdateAvailable(const QString &version, const QString &changelog, const QString &url, bool mandatory);
    void onUpdateProgress(qlonglong bytesReceived, qlonglong bytesTotal);
    void onUpdateDownloaded();
    void onUpdateFailed(const QString &message);

    // Height
    void hideIfInactive();
    int resultListHeight(int windowHeight) const;
    void scheduleHeightAdjust();
    void updateHeight();
    bool answersOwnResize(const QSize &size);

    // Focus
    void keepFocusInCommandLine(QWidget *focused);

    AppLauncher *m_launcher;
    PluginManager *m_pluginManager;
    Settings *m_settings;
    Updater *m_updater;
    WindowAgent *m_agent = nullptr;
    CommandLineEdit *m_commandInput = nullptr;
    QLabel *m_hintLabel = nullptr;
    QWidget *m_pinnedBar = nullptr;
    QHBoxLayout *m_pinnedLayout = nullptr;
    QListWidget *m_resultList = nullptr;
    QStackedWidget *m_stack = nullptr;
    QProgressDialog *m_progressDialog = nullptr;
    bool m_commandMode = false;
    QString m_currentCommand;
    QString m_currentView;
    int m_maxHeight = 460;
    int m_chromeHeight = 0;
    bool m_adjustPending = false;
    // Sizes the program gave the window that the window system may still confirm, oldest first.
    QList<QSize> m_ownSizes;
    // Where the window was when it was last hidden; null until the first hide.
    std::optional<QPoint> m_hiddenAt;
    QMetaObject::Connection m_focusConnection;
    QList<QShortcut *> m_selectionShortcuts; // the keys that move the result list's selection
    // The rows of the last search. The list takes the first screenful at once and the rest a
    // few milliseconds at a time, so thousands of rows never keep a key waiting.
    QVariantList m_rows;
    QTimer *m_addRowsTimer = nullptr;
    // The rows still without an icon, by path; made when the first icons come.
    std::optional<QHash<QString, qsizetype>> m_rowOfPath;
    // The icon files of the rows, made (again) once the rows are first shown, where they are not
    // made or do not decode: a folder of thousands of entries makes the icons of the rows seen.
    IconMaker *m_rowIcons = nullptr;
    QTimer *m_rowIconCheck = nullptr;
    QSet<qsizetype> m_rowsChecked;
    QHash<QString, qsizetype> m_rowOfIconSource; // the rows whose icon is being made, by its source
};
