#include "mainwindow.h"

#include "applauncher.h"
#include "commandlineedit.h"
#include "iconcache.h"
#include "iplugin.h"
#include "pluginmanager.h"
#include "settings.h"
#include "updatequestion.h"
#include "updater.h"
#include "windowagent.h"
#include "workspaces.h"

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QResizeEvent>
#include <QShortcut>
#include <QStackedWidget>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>

namespace {

constexpr int kInitialWidth = 760;
constexpr int kPageHeight = 460;
constexpr int kMinimumWidth = 720;
constexpr int kTitleBarHeight = 36;
constexpr int kSearchDelayMs = 120;
constexpr int kFocusRecheckMs = 50;
constexpr int kUpdateCheckDelayMs = 3000;
constexpr int kRowIconSize = 40;
constexpr int kPinIconSize = 24;
constexpr int kPinTextWidth = 140; // a pinned button's name is cut short past this
// Rows added to the list at once: more than a window of any height shows, and every row of a
// small index. The rest follow in steps of a few milliseconds.
constexpr int kFirstRows = 256;
constexpr qint64 kAddRowsStepNs = 3'000'000;

const QString kTitle = QStringLiteral("Kavrik");

QString resultTitle(const QVariantMap &item)
{
    return item.contains(QStringLiteral("title")) ? item.value(QStringLiteral("title")).toString()
                                                   : item.value(QStringLiteral("name")).toString();
}

QString resultSubtitle(const QVariantMap &item)
{
    return item.contains(QStringLiteral("subtitle")) ? item.value(QStringLiteral("subtitle")).toString()
                                                      : item.value(QStringLiteral("desc")).toString();
}

QVariantMap rowData(const QListWidgetItem *row)
{
    return row ? row->data(Qt::UserRole).toMap() : QVariantMap();
}

// A row of the result list. Its text and icon are made from its map whenever the list asks for
// them, so the rows of thousands of applications hold nothing but their maps, and an icon
// object lives only while its row is drawn.
class ResultRow : public QListWidgetItem
{
public:
    explicit ResultRow(const QVariantMap &item) : QListWidgetItem(nullptr, QListWidgetItem::UserType)
    {
        QListWidgetItem::setData(Qt::UserRole, item);
    }

    QVariant data(int role) const override
    {
        if (role == Qt::DisplayRole) {
            const QVariantMap item = rowData(this);
            return QString(resultTitle(item) + QLatin1Char('\n') + resultSubtitle(item));
        }
        // A row without an icon of its own keeps the icon's place, so every row's text starts at
        // the same place, also while the icons of a first start are still being made.
        if (role == Qt::DecorationRole)
            return IconCache::icon(rowData(this).value(QStringLiteral("icon")).toString());
        return QListWidgetItem::data(role);
    }
};

} // namespace

MainWindow::MainWindow(AppLauncher *launcher, PluginManager *pluginManager, Settings *settings,
                       Updater *updater, QWidget *parent)
    : QWidget(parent)
    , m_launcher(launcher)
    , m_pluginManager(pluginManager)
    , m_settings(settings)
    , m_updater(updater)
{
    setAttribute(Qt::WA_DontCreateNativeAncestors, true);
    setWindowTitle(kTitle);
    resize(kInitialWidth, kPageHeight);
    setMinimumWidth(kMinimumWidth);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_agent = new WindowAgent(this);
    m_agent->setup(this);
    buildTitleBar();
    buildContent();
    connectSignals();

    // Watches every key for the Escape meant for a popup (see eventFilter).
    qApp->installEventFilter(this);

    refreshPinnedApps();
    performSearch();

    QTimer::singleShot(kUpdateCheckDelayMs, m_updater, [updater = m_updater] { updater->checkForUpdate(); });
}

MainWindow::~MainWindow()
{
    // The widgets going down move the focus; the window is no longer there to take it.
    disconnect(m_focusConnection);
}

void MainWindow::buildTitleBar()
{
    auto *titleBar = new QWidget;
    titleBar->setObjectName(QStringLiteral("windowTitleBar"));
    titleBar->setFixedHeight(kTitleBarHeight);
    auto *titleLayout = new QHBoxLayout(titleBar);
    titleLayout->setContentsMargins(14, 0, 6, 0);

    auto *title = new QLabel(kTitle);
    title->setObjectName(QStringLiteral("windowTitle"));
    titleLayout->addWidget(title);
    titleLayout->addStretch(0);

    auto *closeButton = new QPushButton(QStringLiteral("\u00d7"));
    closeButton->setObjectName(QStringLiteral("windowCloseButton"));
    closeButton->setFixedSize(32, 28);
    titleLayout->addWidget(closeButton);

    m_agent->setTitleBar(titleBar);
    m_agent->setSystemButton(WindowAgent::Close, closeButton);
    m_agent->setHitTestVisible(closeButton, true);
    connect(closeButton, &QPushButton::clicked, this, &QWidget::close);

    static_cast<QVBoxLayout *>(layout())->addWidget(titleBar, 0);
}

void MainWindow::buildContent()
{
    auto *content = new QWidget;
    auto *contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(20, 8, 20, 20);
    contentLayout->setSpacing(12);
    static_cast<QVBoxLayout *>(layout())->addWidget(content, 1);

    m_commandInput = new CommandLineEdit;
    const QStringList words = m_pluginManager->commands();
    m_commandInput->setKnownCommands(QSet<QString>(words.begin(), words.end()));
    m_commandInput->lineEdit()->setPlaceholderText(tr("Search apps or type cmd space args..."));
    connect(m_commandInput, &CommandLineEdit::managementRequested, this, &MainWindow::openUserManagement);
    contentLayout->addWidget(m_commandInput, 0);

    m_hintLabel = new QLabel;
    m_hintLabel->setObjectName(QStringLiteral("muted"));
    m_hintLabel->hide();
    contentLayout->addWidget(m_hintLabel, 0);

    m_pinnedBar = new QWidget;
    m_pinnedLayout = new QHBoxLayout(m_pinnedBar);
    m_pinnedLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->addWidget(m_pinnedBar, 0);

    m_stack = new QStackedWidget;
    m_resultList = new QListWidget;
    m_resultList->setIconSize(QSize(kRowIconSize, kRowIconSize));
    m_resultList->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Rows are as tall as the first (the height fit counts them so too); measuring one row
    // instead of each keeps a search over thousands of applications fast.
    m_resultList->setUniformItemSizes(true);
    m_resultList->setContextMenuPolicy(Qt::CustomContextMenu);
    m_addRowsTimer = new QTimer(this);
    m_addRowsTimer->setSingleShot(true);
    m_addRowsTimer->setInterval(0);
    connect(m_addRowsTimer, &QTimer::timeout, this, &MainWindow::addMoreRows);
    m_rowIcons = new IconMaker(this);
    connect(m_rowIcons, &IconMaker::made, this, &MainWindow::takeRowIcons);
    // Once the list has drawn its rows, not while it draws them.
    m_rowIconCheck = new QTimer(this);
    m_rowIconCheck->setSingleShot(true);
    m_rowIconCheck->setInterval(0);
    connect(m_rowIconCheck, &QTimer::timeout, this, &MainWindow::checkShownRowIcons);
    m_stack->addWidget(m_resultList);
    contentLayout->addWidget(m_stack, 1);
}

void MainWindow::connectSignals()
{
    auto *searchTimer = new QTimer(this);
    searchTimer->setInterval(kSearchDelayMs);
    searchTimer->setSingleShot(true);
    QLineEdit *edit = m_commandInput->lineEdit();
    connect(edit, &QLineEdit::textChanged, searchTimer, qOverload<>(&QTimer::start));
    connect(searchTimer, &QTimer::timeout, this, &MainWindow::performSearch);

    connect(edit, &QLineEdit::returnPressed, this, [this, searchTimer] {
        // Enter pressed within the pause after typing: search now, so the row that runs is one
        // of the line as it reads, not of the text before the last keys.
        if (searchTimer->isActive()) {
            searchTimer->stop();
            performSearch();
        }
        launchCurrent();
    });
    connect(m_resultList, &QListWidget::itemClicked, this, &MainWindow::onItemClicked);
    connect(m_resultList, &QListWidget::itemDoubleClicked, this, &MainWindow::onItemDoubleClicked);
    connect(m_resultList, &QWidget::customContextMenuRequested, this, &MainWindow::showResultContextMenu);

    createShortcuts();

    m_focusConnection = connect(qApp, &QApplication::focusChanged, this,
                                [this](QWidget *, QWidget *focused) { keepFocusInCommandLine(focused); });

    connect(m_launcher, &AppLauncher::pinsChanged, this, &MainWindow::refreshPinnedApps);
    connect(m_launcher, &AppLauncher::iconsChanged, this, &MainWindow::showNewRowIcons);
    // Installed applications found after the start join the rows of the index on show; a
    // search still to come finds them anyway.
    connect(m_launcher, &AppLauncher::applicationsChanged, this, [this, searchTimer] {
        if (!searchTimer->isActive() && !m_commandMode && m_stack->currentWidget() == m_resultList)
            runSearch(false);
    });
    // The option is changed on the settings page, which stays open while the rows follow.
    connect(m_settings, &Settings::showAllAppsWhenSearchEmptyChanged, this, [this] { runSearch(true); });
    connect(m_updater, &Updater::updateAvailable, this, &MainWindow::onUpdateAvailable);
    connect(m_updater, &Updater::downloadProgress, this, &MainWindow::onUpdateProgress);
    connect(m_updater, &Updater::downloadFinished, this, &MainWindow::onUpdateDownloaded);
    connect(m_updater, &Updater::downloadError, this, &MainWindow::onUpdateFailed);
}

void MainWindow::createShortcuts()
{
    const struct {
        QKeySequence keys;
        int delta; // 0: hide the window
    } shortcuts[] = {
        {QKeySequence(Qt::Key_Down), +1},
        {QKeySequence(Qt::Key_Up), -1},
        {QKeySequence(QStringLiteral("Ctrl+N"), QKeySequence::NativeText), +1},
        {QKeySequence(QStringLiteral("Ctrl+P"), QKeySequence::NativeText), -1},
        {QKeySequence(Qt::Key_Escape), 0},
    };
    for (const auto &entry : shortcuts) {
        auto *shortcut = new QShortcut(entry.keys, this);
        shortcut->setContext(Qt::WindowShortcut);
        const int delta = entry.delta;
        if (delta != 0)
            m_selectionShortcuts.append(shortcut);
        connect(shortcut, &QShortcut::activated, shortcut, [this, delta] {
            if (delta == 0)
                hide();
            else
                moveSelection(delta);
        });
    }
}

// ---------------------------------------------------------------------------------------------
// Showing and hiding

void MainWindow::showAndActivate()
{
    // The window manager places the window the first time; afterwards it comes back where it
    // was, also after the user moved it. A window manager places a window anew at every map
    // unless the program gives its position, and moving the widget to the point it already
    // holds would tell the window system nothing.
    if (m_hiddenAt && isHidden() && windowHandle())
        windowHandle()->setPosition(*m_hiddenAt);
    // A window left shown on another workspace comes to the one the user is on, in its place.
    if (isVisible() && !Workspaces::onCurrent(this))
        Workspaces::moveToCurrent(this);
    show();
    raise();
    activateWindow();
    m_commandInput->setFocus(Qt::OtherFocusReason);
}

void MainWindow::toggleVisibility()
{
    if (isVisible() && Workspaces::onCurrent(this))
        hide();
    else
        showAndActivate();
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // Closing only hides: the launcher keeps running in the tray.
    event->ignore();
    hide();
}

bool MainWindow::event(QEvent *event)
{
    if (event->type() == QEvent::Hide && !event->spontaneous())
        m_hiddenAt = pos();
    if (event->type() == QEvent::WindowDeactivate && m_settings->autoHideOnFocusLoss())
        QTimer::singleShot(kFocusRecheckMs, this, &MainWindow::hideIfInactive);
    return QWidget::event(event);
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    // Escape while a popup (a drop-down list, a context menu) has the keyboard is the popup's:
    // it closes the popup alone. Claimed here, the key never reaches the window's Escape
    // shortcut, and the popup still gets the key press that closes it. A drop-down list closes
    // itself already while the shortcuts are looked up, without claiming the key, so left to
    // itself it would hand the same key on to the window's Escape.
    if (event->type() == QEvent::ShortcutOverride && QApplication::activePopupWidget()
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        event->accept();
        return true;
    }
    if (event->type() == QEvent::Paint && watched == m_resultList->viewport())
        m_rowIconCheck->start();
    return QWidget::eventFilter(watched, event);
}

void MainWindow::hideIfInactive()
{
    // The activation may come back at once (a menu or dialog of our own closing), so check again.
    if (!isActiveWindow() && m_settings->autoHideOnFocusLoss())
        hide();
}

void MainWindow::keepFocusInCommandLine(QWidget *focused)
{
    // Typing always goes to the command line while no page is open: a click on a row or a
    // pinned button (a right click for their menus too) would otherwise keep the keys, and
    // they would go nowhere the user can see.
    if (!focused || focused->window() != this || m_stack->currentWidget() != m_resultList)
        return;
    if (focused != m_commandInput && !m_commandInput->isAncestorOf(focused))
        m_commandInput->setFocus(Qt::OtherFocusReason);
}

// ---------------------------------------------------------------------------------------------
// Search

void MainWindow::performSearch()
{
    runSearch(false);
}

void MainWindow::runSearch(bool keepOpenPage)
{
    const bool pageShown = m_stack->currentWidget() != m_resultList;
    const QString line = m_commandInput->text();
    const QString trimmed = line.trimmed();
    QVariantList rows;
    m_commandMode = false;
    m_currentCommand.clear();

    const qsizetype blank = line.indexOf(QLatin1Char(' '));
    if (blank >= 1) {
        const QString word = line.left(blank).trimmed();
        const QString args = line.mid(blank + 1);
        m_commandMode = true;
        m_currentCommand = word;
        if (!pageShown && args.trimmed().isEmpty() && m_pluginManager->autoEnterForCommand(word)) {
            launchCurrent();
            return;
        }
        rows = m_pluginManager->queryCommand(word, args);
    } else if (!trimmed.isEmpty() && m_pluginManager->commands().contains(trimmed)) {
        m_commandMode = true;
        m_currentCommand = trimmed;
        rows = m_pluginManager->queryCommand(trimmed, QString());
    } else if (!trimmed.isEmpty() || m_settings->showAllAppsWhenSearchEmpty()) {
        rows = m_launcher->search(line);
    }

    if (rows.isEmpty() && !trimmed.isEmpty())
        rows.append(webSearchRow(trimmed));

    setResults(rows);
    updateCommandHint();

    const bool keepPage = pageShown && (keepOpenPage || (m_commandMode && m_currentCommand == m_currentView));
    if (!keepPage)
        collapseStack();

    m_pinnedBar->setVisible(pinnedBarShouldShow());
}

bool MainWindow::pinnedBarShouldShow() const
{
    return m_launcher->pinCount() > 0 && m_commandInput->text().isEmpty() && !m_commandMode
           && m_currentView.isEmpty();
}

QVariantMap MainWindow::webSearchRow(const QString &trimmedLine) const
{
    return {
        {QStringLiteral("title"), tr("Search \"%1\"").arg(trimmedLine)},
        {QStringLiteral("subtitle"), tr("Search with %1").arg(m_settings->searchEngine())},
        {QStringLiteral("action"), QVariantMap{{QStringLiteral("type"), QStringLiteral("openUrl")},
                                               {QStringLiteral("data"), webSearchUrl(trimmedLine)}}},
    };
}

QString MainWindow::webSearchUrl(const QString &text) const
{
    const QString engine = m_settings->searchEngine();
    QString pattern;
    if (engine == QLatin1String("Google"))
        pattern = QStringLiteral("https://www.google.com/search?q=%1");
    else if (engine == QLatin1String("Baidu"))
        pattern = QStringLiteral("https://www.baidu.com/s?wd=%1");
    else if (engine == QLatin1String("DuckDuckGo"))
        pattern = QStringLiteral("https://duckduckgo.com/?q=%1");
    else
        pattern = QStringLiteral("https://www.bing.com/search?q=%1");
    return pattern.arg(QString::fromLatin1(QUrl::toPercentEncoding(text)));
}

void MainWindow::setResults(const QVariantList &items)
{
    m_addRowsTimer->stop();
    m_resultList->clear();
    m_rows = items;
    m_rowOfPath.reset();
    m_rowsChecked.clear();
    m_rowOfIconSource.clear();
    addRows(kFirstRows);
    if (m_resultList->count() > 0)
        m_resultList->setCurrentRow(0);
    if (m_resultList->count() < m_rows.size())
        m_addRowsTimer->start();
}

void MainWindow::addRows(qsizetype count)
{
    const qsizetype end = qMin(m_rows.size(), m_resultList->count() + count);
    for (qsizetype row = m_resultList->count(); row < end; ++row)
        m_resultList->addItem(new ResultRow(m_rows.at(row).toMap()));
}

void MainWindow::addMoreRows()
{
    constexpr int kRowsAtOnce = 32;
    QElapsedTimer step;
    step.start();
    while (m_resultList->count() < m_rows.size() && step.nsecsElapsed() < kAddRowsStepNs)
        addRows(kRowsAtOnce);
    if (m_resultList->count() < m_rows.size())
        m_addRowsTimer->start();
    else
        scheduleHeightAdjust(); // a window made taller than the first rows fill
}

// Icons made after the rows were shown (on a first start) join the rows that lack them.
void MainWindow::showNewRowIcons(const QHash<QString, QString> &iconOfPath)
{
    if (!m_rowOfPath) {
        m_rowOfPath.emplace();
        m_rowOfPath->reserve(m_rows.size());
        for (qsizetype row = 0; row < m_rows.size(); ++row) {
            const QVariantMap item = m_rows.at(row).toMap();
            const QString path = item.value(QStringLiteral("path")).toString();
            if (!path.isEmpty() && item.value(QStringLiteral("icon")).toString().isEmpty())
                m_rowOfPath->insert(path, row);
        }
    }
    for (auto made = iconOfPath.cbegin(); made != iconOfPath.cend(); ++made) {
        const auto found = m_rowOfPath->constFind(made.key());
        if (found == m_rowOfPath->cend())
            continue;
        const qsizetype row = *found;
        m_rowOfPath->erase(found);
        QVariantMap item = m_rows.at(row).toMap();
        item.insert(QStringLiteral("icon"), made.value());
        m_rows[row] = item;
        if (row < m_resultList->count())
            m_resultList->item(int(row))->setData(Qt::UserRole, item);
    }
}

// The rows on show whose icon file is not made or does not decode (IconCache::needsMaking) have
// it made, off the GUI thread where Qt allows: a row of the directory browser ("iconSource"),
// whose icon is made only once it is seen, and a row whose cached icon a crash of the system
// cut short, made again from the row's path. Each row is looked at once per search.
void MainWindow::checkShownRowIcons()
{
    if (!m_resultList->isVisible() || m_resultList->count() == 0)
        return;
    const QRect shown = m_resultList->viewport()->rect();
    const QModelIndex top = m_resultList->indexAt(shown.topLeft());
    const QModelIndex bottom = m_resultList->indexAt(shown.bottomLeft());
    const int first = top.isValid() ? top.row() : 0;
    const int last = bottom.isValid() ? bottom.row() : m_resultList->count() - 1;
    const bool doubleScale = IconCache::doubleScaleWanted();
    QList<IconMaker::Request> requests;
    for (int row = first; row <= last; ++row) {
        if (m_rowsChecked.contains(row))
            continue;
        m_rowsChecked.insert(row);
        const QVariantMap item = m_rows.at(row).toMap();
        const QString icon = item.value(QStringLiteral("icon")).toString();
        const QString source = item.value(QStringLiteral("iconSource"), item.value(QStringLiteral("path"))).toString();
        if (icon.isEmpty() || source.isEmpty() || !IconCache::needsMaking(icon, doubleScale))
            continue;
        m_rowOfIconSource.insert(source, row);
        requests.append({source, icon});
    }
    if (!requests.isEmpty())
        m_rowIcons->make(requests);
}

void MainWindow::takeRowIcons(const QList<IconMaker::Made> &icons)
{
    for (const IconMaker::Made &made : icons) {
        const auto found = m_rowOfIconSource.constFind(made.path);
        if (found == m_rowOfIconSource.cend())
            continue; // a row of an earlier search
        const qsizetype row = *found;
        m_rowOfIconSource.erase(found);
        if (made.file.isEmpty())
            continue; // the row keeps what it has, a picture for the normal scale perhaps
        QVariantMap item = m_rows.at(row).toMap();
        item.insert(QStringLiteral("icon"), made.file);
        m_rows[row] = item;
        if (row < m_resultList->count()) {
            QListWidgetItem *shown = m_resultList->item(int(row));
            shown->setData(Qt::UserRole, item);
            // Also where the file keeps its name: its picture is read anew.
            m_resultList->viewport()->update(m_resultList->visualItemRect(shown));
        }
    }
}

void MainWindow::updateCommandHint()
{
    if (!m_commandMode) {
        m_hintLabel->hide();
        return;
    }
    const QString description = m_pluginManager->commandDescription(m_currentCommand);
    m_hintLabel->setText(description.isEmpty() ? tr("%1 | Unknown command").arg(m_currentCommand)
                                               : tr("%1 | %2").arg(m_currentCommand, description));
    m_hintLabel->show();
}

void MainWindow::moveSelection(int delta)
{
    if (m_stack->currentWidget() != m_resultList || m_resultList->count() == 0)
        return;
    const int row = qMax(qMin(m_resultList->currentRow() + delta, m_resultList->count() - 1), 0);
    m_resultList->setCurrentRow(row);
}

// ---------------------------------------------------------------------------------------------
// Running rows

void MainWindow::launchCurrent()
{
    // A switched-off plugin answers with its "Plugin disabled" row alone: its page stays shut.
    if (m_commandMode && m_pluginManager->isCommandEnabled(m_currentCommand) && openPluginView(m_currentCommand))
        return;

    const QVariantMap item = rowData(m_resultList->currentItem());
    if (item.isEmpty())
        return;

    const QVariantMap action = item.value(QStringLiteral("action")).toMap();
    if (!action.isEmpty() && action.value(QStringLiteral("type")).toString() != QLatin1String("none")) {
        m_pluginManager->executeAction(action);
        hide();
        return;
    }

    const QString path = item.value(QStringLiteral("path")).toString();
    if (path.isEmpty())
        return;
    m_launcher->launch(path);
    hide();
}

void MainWindow::onItemClicked(QListWidgetItem *item)
{
    if (m_settings->appLaunchRequiresDoubleClick() || m_commandMode)
        return;
    if (!rowData(item).value(QStringLiteral("path")).toString().isEmpty())
        launchCurrent();
}

void MainWindow::onItemDoubleClicked(QListWidgetItem *)
{
    if (m_settings->appLaunchRequiresDoubleClick() || m_commandMode)
        launchCurrent();
}

void MainWindow::showResultContextMenu(const QPoint &pos)
{
    const QVariantMap item = rowData(m_resultList->itemAt(pos));
    const QString path = item.value(QStringLiteral("path")).toString();
    if (path.isEmpty())
        return;

    QMenu menu(this);
    QAction *toggle = menu.addAction(m_launcher->isPinned(path) ? tr("Unpin from Start") : tr("Pin to Start"));
    if (menu.exec(m_resultList->viewport()->mapToGlobal(pos)) != toggle)
        return;
    if (m_launcher->isPinned(path))
        m_launcher->unpinApp(path);
    else
        m_launcher->pinApp(path, resultTitle(item), item.value(QStringLiteral("icon")).toString());
}

// ---------------------------------------------------------------------------------------------
// Pages

bool MainWindow::openPluginView(const QString &command)
{
    IPlugin *plugin = m_pluginManager->plugin(command);
    QWidget *page = m_pluginManager->viewForCommand(command);
    if (!page)
        return false;

    if (plugin)
        connect(plugin, &IPlugin::viewCloseRequested, this, &MainWindow::closePluginView, Qt::UniqueConnection);
    if (m_stack->indexOf(page) < 0)
        m_stack->addWidget(page);
    m_stack->setCurrentWidget(page);
    // The arrow keys belong to the page's own lists and boxes while it is shown.
    setSelectionShortcutsEnabled(false);
    m_stack->show();
    m_stack->setMinimumHeight(0);
    m_stack->setMaximumHeight(QWIDGETSIZE_MAX);
    // The window's minimum still holds the list's fixed height; let it go first, or a window
    // grown for the list could not come back to the page height.
    m_stack->parentWidget()->updateGeometry();
    layout()->activate();
    if (height() != kPageHeight)
        resize(width(), kPageHeight);
    m_currentView = command;
    return true;
}

void MainWindow::closePluginView()
{
    collapseStack();
}

void MainWindow::setSelectionShortcutsEnabled(bool enabled)
{
    for (QShortcut *shortcut : std::as_const(m_selectionShortcuts))
        shortcut->setEnabled(enabled);
}

void MainWindow::collapseStack()
{
    m_stack->setCurrentWidget(m_resultList);
    setSelectionShortcutsEnabled(true);
    m_stack->hide();
    m_stack->setFixedHeight(0);
    m_stack->updateGeometry();
    m_currentView.clear();
    scheduleHeightAdjust();
}

void MainWindow::activateCommand(const QString &command)
{
    showAndActivate();
    m_commandInput->setCommandLine(command + QLatin1Char(' '));
    performSearch();
    IPlugin *plugin = m_pluginManager->plugin(command);
    if (plugin && plugin->hasView())
        openPluginView(command);
}

void MainWindow::openUserManagement()
{
    openPluginView(QStringLiteral("user"));
}

// ---------------------------------------------------------------------------------------------
// Pinned applications

void MainWindow::refreshPinnedApps()
{
    // Old widgets may belong to the very button whose menu is running this rebuild, so they
    // leave the row now and are deleted once control is back in the event loop.
    while (QLayoutItem *entry = m_pinnedLayout->takeAt(0)) {
        if (QWidget *widget = entry->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete entry;
    }

    const QVariantList pins = m_launcher->pinnedApps();
    if (pins.isEmpty()) {
        m_pinnedBar->hide();
        scheduleHeightAdjust();
        return;
    }

    auto *label = new QLabel(tr("Pinned"));
    label->setObjectName(QStringLiteral("muted"));
    m_pinnedLayout->addWidget(label);
    for (const QVariant &value : pins) {
        const QVariantMap pin = value.toMap();
        const QString path = pin.value(QStringLiteral("path")).toString();
        auto *button = new QPushButton;
        button->setObjectName(QStringLiteral("pinnedAppButton"));
        const QString icon = pin.value(QStringLiteral("icon")).toString();
        if (!icon.isEmpty())
            button->setIcon(IconCache::icon(icon));
        button->setIconSize(QSize(kPinIconSize, kPinIconSize));
        connect(button, &QPushButton::clicked, this, [this, path] { launchPinnedApp(path); });
        button->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(button, &QWidget::customContextMenuRequested, this,
                [this, button, path](const QPoint &pos) { showPinnedAppMenu(button, path, pos); });
        m_pinnedLayout->addWidget(button, 0);
        setPinnedButtonName(button, pin.value(QStringLiteral("name")).toString());
    }
    m_pinnedLayout->addStretch(0);
    fitPinnedButtons();
    m_pinnedBar->setVisible(pinnedBarShouldShow());
    scheduleHeightAdjust();
}

void MainWindow::setPinnedButtonName(QPushButton *button, const QString &name)
{
    // A long name would crowd the others off the bar: it is cut short, and then shown whole as
    // the button's tooltip. The width is measured in the button's own font, which the style
    // sheet sets.
    button->ensurePolished();
    const QString shown = button->fontMetrics().elidedText(name, Qt::ElideRight, kPinTextWidth);
    button->setText(shown);
    button->setToolTip(shown == name ? QString() : name);
}

void MainWindow::fitPinnedButtons()
{
    // What does not fit whole in the window's width waits, in pin order, until the window is
    // wider: a button cut at the window's edge would show neither its name nor its icon. A pin
    // that waits is still found by typing its name, and unpinned from its row.
    const QMargins margins = m_pinnedBar->parentWidget()->layout()->contentsMargins();
    const int room = width() - margins.left() - margins.right();
    const int spacing = qMax(m_pinnedLayout->spacing(), 0);
    int used = 0;
    bool full = false;
    for (int i = 0; i < m_pinnedLayout->count(); ++i) {
        QWidget *widget = m_pinnedLayout->itemAt(i)->widget();
        if (!widget)
            continue;
        const int needed = widget->sizeHint().width() + (used > 0 ? spacing : 0);
        full = full || used + needed > room;
        widget->setVisible(!full);
        if (!full)
            used += needed;
    }
}

void MainWindow::launchPinnedApp(const QString &path)
{
    m_launcher->launch(path);
    hide();
}

void MainWindow::showPinnedAppMenu(QWidget *button, const QString &path, const QPoint &pos)
{
    QMenu menu(this);
    QAction *unpin = menu.addAction(tr("Unpin from Start"));
    if (menu.exec(button->mapToGlobal(pos)) == unpin)
        m_launcher->unpinApp(path); // rebuilds the row; touch neither the button nor the row after this
}

// ---------------------------------------------------------------------------------------------
// Update prompts

void MainWindow::onUpdateAvailable(const QString &version, const QString &changelog, const QString &url, bool)
{
    UpdateQuestion question(tr("Update available"), tr("New version %1 is available.\n\n%2\n\nUpdate now?"), version,
                            changelog, this);
    if (question.exec() == QMessageBox::Yes)
        m_updater->downloadAndInstall(url);
}

void MainWindow::onUpdateProgress(qlonglong bytesReceived, qlonglong bytesTotal)
{
    if (!m_progressDialog) {
        m_progressDialog = new QProgressDialog(tr("Downloading update..."), QString(), 0, 100, this);
        m_progressDialog->setWindowModality(Qt::WindowModal);
        m_progressDialog->setCancelButton(nullptr);
    }
    if (bytesTotal > 0)
        m_progressDialog->setValue(int(qint64(bytesReceived) * 100 / qint64(bytesTotal)));
    m_progressDialog->show();
}

void MainWindow::onUpdateDownloaded()
{
    if (m_progressDialog)
        m_progressDialog->close();
}

void MainWindow::onUpdateFailed(const QString &message)
{
    if (m_progressDialog)
        m_progressDialog->close();
    QMessageBox warning(QMessageBox::Warning, tr("Update failed"), message, QMessageBox::Ok, this);
    warning.setTextFormat(Qt::PlainText);
    warning.exec();
}

// ---------------------------------------------------------------------------------------------
// Height

int MainWindow::resultListHeight(int windowHeight) const
{
    const int rows = m_resultList->count();
    if (rows == 0)
        return 0;
    const int rowHeight = qMax(m_resultList->sizeHintForRow(0), 1);
    const int content = rows * rowHeight + 2 * m_resultList->frameWidth() + 10;
    const int room = windowHeight - m_chromeHeight;
    return qMin(content, qMax(rowHeight, room));
}

void MainWindow::scheduleHeightAdjust()
{
    if (m_adjustPending)
        return;
    m_adjustPending = true;
    QTimer::singleShot(0, this, &MainWindow::updateHeight);
}

void MainWindow::updateHeight()
{
    m_adjustPending = false;
    if (m_stack->currentWidget() != m_resultList)
        return;

    QWidget *content = m_stack->parentWidget();
    m_stack->hide();
    m_stack->setFixedHeight(0);
    m_stack->updateGeometry();
    content->updateGeometry();
    layout()->activate();
    const int bareHeight = sizeHint().height();
    // A shown stack also brings the layout's spacing above it; counting it in the chrome keeps
    // the window within m_maxHeight (the layout would otherwise push it that much past).
    m_chromeHeight = bareHeight + qMax(content->layout()->spacing(), 0);

    const int listHeight = resultListHeight(m_maxHeight);
    if (listHeight > 0) {
        m_stack->setFixedHeight(listHeight);
        m_stack->show();
    }
    layout()->activate();
    const int wanted = listHeight > 0 ? listHeight + m_chromeHeight : bareHeight;
    if (height() != wanted)
        resize(width(), wanted);
}

bool MainWindow::answersOwnResize(const QSize &size)
{
    // A window manager answers the program's resizes (and the minimum size the layout
    // publishes with them) with resizes of its own, on its own time, and Qt delivers those as
    // resizes from the window system. One can come after the program has already moved on to
    // another height, so it cannot be told from a user's drag by its origin; only by being a
    // size the program gave the window.
    const qsizetype index = m_ownSizes.indexOf(size);
    if (index < 0)
        return false;
    m_ownSizes.remove(0, index + 1);
    return true;
}

void MainWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (event->size().width() != event->oldSize().width())
        fitPinnedButtons();
    if (!event->spontaneous()) {
        // Without a window manager nothing is confirmed: only the latest few are kept.
        constexpr qsizetype kRemembered = 16;
        m_ownSizes.append(event->size());
        if (m_ownSizes.size() > kRemembered)
            m_ownSizes.removeFirst();
    }
    const bool byUser =
        m_agent->isUserResizing() || (event->spontaneous() && !answersOwnResize(event->size()));
    if (byUser && m_stack->currentWidget() == m_resultList && m_stack->isVisible() && m_resultList->count() > 0) {
        m_maxHeight = event->size().height();
        m_stack->setFixedHeight(resultListHeight(m_maxHeight));
    }
}
