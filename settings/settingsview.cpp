/*
 * Builds the settings page in code, fills it from the Settings store and writes it back on Save.
 * The constructor lays out a navigation list whose current row drives a page stack, with one
 * scrollable page per section added through addPage, then calls loadFromSettings and showPage.
 * Each plugin card keeps its enabled box and hotkey editor in two lists, and tags each control
 * with its plugin's command in a dynamic property, so loading and writing walk those lists and
 * read the tag. Save runs writeSettings and then showUnsaved; Cancel reloads the stored values and
 * emits closeRequested.
 */
#include "settingsview.h"

#include "hotkeyedit.h"
#include "iplugin.h"
#include "pluginmanager.h"
#include "settings.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace {

// Rows of the navigation list, which are also the indices of the pages.
enum Section { UserSection = 0, SettingsSection = 1, PluginsSection = 2 };

// Name of the dynamic property in which each plugin control keeps its plugin's command, read back
// by commandOf.
const char kCommandProperty[] = "cmd";

// Fixed widths in pixels: the navigation list never grows with the window, and each plugin hotkey
// editor has the same width on every card.
constexpr int kNavigationWidth = 132;
constexpr int kPluginHotkeyWidth = 150;

// An untagged control yields an empty string, since an unset property converts to an empty
// QString.
QString commandOf(const QObject *control)
{
    return control->property(kCommandProperty).toString();
}

// PortableText in both directions keeps the stored text the same in every language, so
// "Ctrl+Space" written by textOf reads back as the same combination here.
QKeySequence sequenceFromText(const QString &text)
{
    return QKeySequence::fromString(text, QKeySequence::PortableText);
}

// The reverse of sequenceFromText; an empty editor gives an empty string.
QString textOf(const QKeySequenceEdit *edit)
{
    return edit->keySequence().toString(QKeySequence::PortableText);
}

// Each box is appended to the layout, so the order of calls on a page is the order in which the
// boxes appear.
QCheckBox *addCheckBox(QVBoxLayout *layout, const QString &text)
{
    auto *box = new QCheckBox(text);
    layout->addWidget(box);
    return box;
}

} // namespace

SettingsView::SettingsView(Settings *settings, PluginManager *pluginManager, QWidget *parent)
    : QWidget(parent), m_settings(settings), m_pluginManager(pluginManager)
{
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    auto *row = new QHBoxLayout;
    row->setSpacing(12);
    // Stretch 1 gives the navigation row all the spare height; the unsaved line and the buttons
    // keep their natural height.
    root->addLayout(row, 1);

    m_navigation = new QListWidget;
    m_navigation->setObjectName(QStringLiteral("settingsNavigation"));
    m_navigation->setFixedWidth(kNavigationWidth);
    // Rows follow the Section order, so a row index equals the index of its page, as the
    // currentRowChanged connection below requires.
    m_navigation->addItems({tr("User"), tr("Settings"), tr("Plugins")});
    row->addWidget(m_navigation, 0);

    m_pages = new QStackedWidget;
    m_pages->setObjectName(QStringLiteral("settingsPages"));
    // Stretch 1 against the list's 0: widening the window widens only the pages.
    row->addWidget(m_pages, 1);

    // Pages must be added in the same order as the navigation rows, because addPage appends to the
    // stack.
    QVBoxLayout *user = addPage(tr("User"));
    addSectionLabel(user, tr("Application Behavior"));
    m_autoStartCheck = addCheckBox(user, tr("Start on boot"));
    m_showFloatIconCheck = addCheckBox(user, tr("Show float icon"));
    m_autoHideOnFocusLossCheck = addCheckBox(user, tr("Auto hide on focus loss"));
    m_appLaunchRequiresDoubleClickCheck = addCheckBox(user, tr("Require double-click to launch apps"));
    m_showAllAppsWhenSearchEmptyCheck = addCheckBox(user, tr("Show all apps when search is empty"));
    user->addStretch(0);

    QVBoxLayout *general = addPage(tr("Settings"));
    addSectionLabel(general, tr("Global Hotkey"));
    m_hotkeyEdit = new HotkeyEdit;
    general->addWidget(m_hotkeyEdit);
    addSectionLabel(general, tr("Theme"));
    m_themeCombo = new QComboBox;
    m_themeCombo->addItem(tr("System"), QStringLiteral("system"));
    m_themeCombo->addItem(tr("Light"), QStringLiteral("light"));
    m_themeCombo->addItem(tr("Dark"), QStringLiteral("dark"));
    // The view filters both combo boxes so that eventFilter sees their wheel events before the box
    // can change its choice.
    m_themeCombo->installEventFilter(this);
    general->addWidget(m_themeCombo);
    addSectionLabel(general, tr("Search Engine"));
    m_searchEngineCombo = new QComboBox;
    // Engine names are product names: shown as they are in every language.
    m_searchEngineCombo->addItems({QStringLiteral("Bing"), QStringLiteral("Google"), QStringLiteral("Baidu"),
                                   QStringLiteral("DuckDuckGo")});
    m_searchEngineCombo->installEventFilter(this);
    general->addWidget(m_searchEngineCombo);
    general->addStretch(0);

    // Third page, after User and Settings, to match the Plugins row.
    buildPluginsPage();

    // Maps a row straight to a page index; this holds only because rows and pages were added in
    // the same order.
    connect(m_navigation, &QListWidget::currentRowChanged, m_pages, &QStackedWidget::setCurrentIndex);

    m_unsavedLabel = new QLabel;
    m_unsavedLabel->setObjectName(QStringLiteral("unsavedSettings"));
    m_unsavedLabel->setWordWrap(true);
    // Hidden until a Save leaves something unsaved; from then on showUnsaved decides.
    m_unsavedLabel->hide();
    root->addWidget(m_unsavedLabel, 0);
    // Once shown after a Save, the line follows the store: gone when a held lock came free.
    connect(m_settings, &Settings::unsavedCauseChanged, this, [this] {
        if (!m_unsavedLabel->isHidden())
            showUnsaved();
    });

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel);
    root->addWidget(buttons, 0);
    // Cancel is wired through its button's clicked signal. Save is wired through the box's
    // accepted signal, which the Save button raises because of its accept role.
    connect(buttons->button(QDialogButtonBox::Cancel), &QAbstractButton::clicked, this, &SettingsView::cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &SettingsView::saveToSettings);

    // Fills the controls before the first show; the plugin calls loadFromSettings again at every
    // opening.
    loadFromSettings();
    // Opens on the Settings section, the one that "set" maps to.
    showPage(QStringLiteral("set"));
}

SettingsView::~SettingsView() = default;

void SettingsView::buildPluginsPage()
{
    QVBoxLayout *page = addPage(tr("Plugins"));
    m_pluginAutoEnterCheck = addCheckBox(page, tr("Auto enter on empty args"));

    auto *bulk = new QHBoxLayout;
    auto *enableAll = new QPushButton(tr("Enable all"));
    auto *disableAll = new QPushButton(tr("Disable all"));
    bulk->addWidget(enableAll);
    bulk->addWidget(disableAll);
    bulk->addStretch();
    page->addLayout(bulk, 0);

    // One card per plugin, at the place of the first of its words in case-insensitive order;
    // the settings plugin itself gets none, so it can be neither switched off nor bound here.
    QStringList words = m_pluginManager->commands();
    // Case-insensitive sorting puts "Apps" and "apps" next to each other, so the card order does
    // not depend on capitals.
    words.sort(Qt::CaseInsensitive);
    // Found once through its word, so that every word can be compared with it by object rather
    // than by name.
    const IPlugin *settingsPlugin = m_pluginManager->plugin(QStringLiteral("set"));
    QSet<const IPlugin *> shown;
    for (const QString &word : std::as_const(words)) {
        const IPlugin *plugin = m_pluginManager->plugin(word);
        // A word with no plugin is skipped. A plugin registered under two words gets one card, at
        // the first of its words in sort order.
        if (!plugin || plugin == settingsPlugin || shown.contains(plugin))
            continue;
        shown.insert(plugin);
        // The card is keyed by the plugin's own command and not the word that found it, so an
        // alias that sorts first still reads and writes under the main command.
        const QString command = plugin->command();

        auto *card = new QFrame;
        card->setObjectName(QStringLiteral("pluginCard"));
        auto *cardLayout = new QHBoxLayout(card);
        cardLayout->setContentsMargins(14, 10, 14, 10);
        cardLayout->setSpacing(10);

        auto *text = new QVBoxLayout;
        text->setSpacing(3);
        auto *commandLabel = new QLabel(command);
        commandLabel->setObjectName(QStringLiteral("pluginCommand"));
        auto *descriptionLabel = new QLabel(m_pluginManager->commandDescription(command));
        descriptionLabel->setObjectName(QStringLiteral("muted"));
        text->addWidget(commandLabel);
        text->addWidget(descriptionLabel);
        cardLayout->addLayout(text, 1);

        auto *enabled = new QCheckBox(tr("Enabled"));
        // The tag is the only link from this box to its plugin; loadFromSettings and writeSettings
        // read it through commandOf.
        enabled->setProperty(kCommandProperty, command);
        m_pluginEnabledChecks.append(enabled);
        cardLayout->addWidget(enabled);

        auto *hotkey = new HotkeyEdit;
        hotkey->setProperty(kCommandProperty, command);
        hotkey->setToolTip(tr("Global plugin hotkey"));
        hotkey->setFixedWidth(kPluginHotkeyWidth);
        // Appended in card order, in step with the enabled boxes; load and write find each plugin
        // through the tag, so the list order only sets the order of writes.
        m_pluginHotkeyEdits.append(hotkey);

        auto *hotkeyLabel = new QLabel(tr("Hotkey"));
        hotkeyLabel->setObjectName(QStringLiteral("muted"));
        cardLayout->addWidget(hotkeyLabel);
        cardLayout->addWidget(hotkey);

        page->addWidget(card, 0);
    }
    // The final stretch keeps the cards at the top when they do not fill the page.
    page->addStretch(0);

    connect(enableAll, &QAbstractButton::clicked, this, &SettingsView::enableAllPlugins);
    connect(disableAll, &QAbstractButton::clicked, this, &SettingsView::disableAllPlugins);
}

QVBoxLayout *SettingsView::addPage(const QString &title)
{
    // Each page is a scroll area whose body resizes with it, so a long plugin list scrolls instead
    // of growing the window. The returned layout already holds the page title.
    auto *scrollArea = new QScrollArea;
    scrollArea->setWidgetResizable(true);
    auto *body = new QWidget(scrollArea);
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(14, 10, 14, 14);
    layout->setSpacing(10);
    auto *titleLabel = new QLabel(title);
    titleLabel->setObjectName(QStringLiteral("pageTitle"));
    layout->addWidget(titleLabel);
    scrollArea->setWidget(body);
    // The page is appended, so its index equals the number of pages added before it.
    m_pages->addWidget(scrollArea);
    return layout;
}

void SettingsView::addSectionLabel(QVBoxLayout *layout, const QString &text)
{
    auto *label = new QLabel(text);
    label->setObjectName(QStringLiteral("section"));
    layout->addWidget(label);
}

void SettingsView::loadFromSettings()
{
    // Hiding here is what drops the unsaved notice left by an earlier Save.
    m_unsavedLabel->hide();
    m_hotkeyEdit->setKeySequence(sequenceFromText(m_settings->globalHotkey()));
    // An engine name that no entry carries leaves the choice as it was.
    m_searchEngineCombo->setCurrentText(m_settings->searchEngine());
    m_autoStartCheck->setChecked(m_settings->autoStart());
    m_showFloatIconCheck->setChecked(m_settings->showFloatIcon());
    m_autoHideOnFocusLossCheck->setChecked(m_settings->autoHideOnFocusLoss());
    m_appLaunchRequiresDoubleClickCheck->setChecked(m_settings->appLaunchRequiresDoubleClick());
    m_showAllAppsWhenSearchEmptyCheck->setChecked(m_settings->showAllAppsWhenSearchEmpty());
    m_pluginAutoEnterCheck->setChecked(m_settings->pluginAutoEnter());
    // A theme that no entry carries shows the first entry, "system".
    const int theme = m_themeCombo->findData(m_settings->theme(), Qt::UserRole,
                                             Qt::MatchExactly | Qt::MatchCaseSensitive);
    // findData returns -1 when no entry matches exactly; a stored "Dark" differs in case from
    // "dark", so it falls back to index 0.
    m_themeCombo->setCurrentIndex(theme < 0 ? 0 : theme);
    for (QCheckBox *box : std::as_const(m_pluginEnabledChecks))
        box->setChecked(m_settings->isPluginEnabled(commandOf(box)));
    for (QKeySequenceEdit *edit : std::as_const(m_pluginHotkeyEdits))
        edit->setKeySequence(sequenceFromText(m_settings->pluginHotkey(commandOf(edit))));
}

void SettingsView::showPage(const QString &command)
{
    // Any word other than the two below, "set" included, selects the Settings section.
    int section = SettingsSection;
    if (command == QLatin1String("user"))
        section = UserSection;
    else if (command == QLatin1String("plugin"))
        section = PluginsSection;
    m_navigation->setCurrentRow(section);
}

void SettingsView::saveToSettings()
{
    // A new look lays the button box out anew, which hides its buttons for a moment: the focus
    // would leave Save for the window's first control, where the next Space closes the window.
    const QPointer<QWidget> focused = QApplication::focusWidget();
    // Writes first, then reads the store's cause, which the setters have just updated.
    writeSettings();
    showUnsaved();
    // Restores the focus only if it was in this page, the control is still there and visible, and
    // the focus actually moved away from it.
    if (focused && isAncestorOf(focused) && focused->isVisible() && !focused->hasFocus())
        focused->setFocus(Qt::OtherFocusReason);
}

void SettingsView::writeSettings()
{
    // Each setter signals only on a change, and its receivers (hotkeys, theme, floating icon,
    // the window's search) act before the next value is handed on. Every enabled flag is
    // written before any plugin hotkey.
    m_settings->setGlobalHotkey(textOf(m_hotkeyEdit));
    m_settings->setSearchEngine(m_searchEngineCombo->currentText());
    m_settings->setTheme(m_themeCombo->currentData(Qt::UserRole).toString());
    m_settings->setAutoStart(m_autoStartCheck->isChecked());
    m_settings->setShowFloatIcon(m_showFloatIconCheck->isChecked());
    m_settings->setAutoHideOnFocusLoss(m_autoHideOnFocusLossCheck->isChecked());
    m_settings->setAppLaunchRequiresDoubleClick(m_appLaunchRequiresDoubleClickCheck->isChecked());
    m_settings->setShowAllAppsWhenSearchEmpty(m_showAllAppsWhenSearchEmptyCheck->isChecked());
    m_settings->setPluginAutoEnter(m_pluginAutoEnterCheck->isChecked());
    for (QCheckBox *box : std::as_const(m_pluginEnabledChecks))
        m_settings->setPluginEnabled(commandOf(box), box->isChecked());
    for (QKeySequenceEdit *edit : std::as_const(m_pluginHotkeyEdits))
        m_settings->setPluginHotkey(commandOf(edit), textOf(edit));
}

void SettingsView::showUnsaved()
{
    const QString cause = m_settings->unsavedCause();
    m_unsavedLabel->setText(tr("Settings not saved: %1").arg(cause));
    // The text is set even when the cause is empty, so the line never appears later with an older
    // cause.
    m_unsavedLabel->setVisible(!cause.isEmpty());
}

void SettingsView::cancel()
{
    // Drops the edits at once, so the page holds the stored values while it is hidden.
    loadFromSettings();
    Q_EMIT closeRequested();
}

void SettingsView::enableAllPlugins()
{
    // Changes only the boxes; nothing reaches the store until Save.
    for (QCheckBox *box : std::as_const(m_pluginEnabledChecks))
        box->setChecked(true);
}

void SettingsView::disableAllPlugins()
{
    for (QCheckBox *box : std::as_const(m_pluginEnabledChecks))
        box->setChecked(false);
}

bool SettingsView::eventFilter(QObject *watched, QEvent *event)
{
    // Only wheel events on combo boxes are taken; every other event goes on to the default
    // handling.
    if (event->type() != QEvent::Wheel || !qobject_cast<QComboBox *>(watched))
        return QWidget::eventFilter(watched, event);

    QScrollArea *scrollArea = nullptr;
    // Walks up the parents until it meets the page's scroll area, through the body and the
    // viewport.
    for (QObject *ancestor = watched->parent(); ancestor && !scrollArea; ancestor = ancestor->parent())
        scrollArea = qobject_cast<QScrollArea *>(ancestor);
    // Outside any scroll area the wheel is swallowed, so the choice still cannot change.
    if (!scrollArea)
        return true;

    const auto *wheel = static_cast<QWheelEvent *>(event);
    // Touchpads report pixelDelta, and mouse wheels report only angleDelta, at 120 per notch. One
    // forward notch gives 120 and moves the bar up by 120 units.
    const int distance = wheel->pixelDelta().isNull() ? wheel->angleDelta().y() : wheel->pixelDelta().y();
    QScrollBar *bar = scrollArea->verticalScrollBar();
    bar->setValue(bar->value() - distance);
    // Returning true keeps the combo box from ever receiving the wheel.
    return true;
}
