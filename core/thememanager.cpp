/*
 * Resolves the stored theme text into a dark or light mode and answers each colour role from a
 * fixed table of dark and light hex pairs. The constructor resolves the mode at once. setTheme
 * stores the text, emits themeChanged, then resolves again, and refreshDarkMode emits
 * paletteChanged only when the resolved mode differs from the previous one. styleSheet reads the
 * template resource anew on every call and fills its placeholders from the current mode's colours.
 */
#include "thememanager.h"

#include "systemcolorscheme.h"

#include <QFile>

#include <array>

namespace {

// The hex text of one role in each mode. QColor parses it on every lookup, so nothing is cached
// between calls.
struct ColorPair {
    const char *dark;
    const char *light;
};

// Indexed by ThemeManager::Role.
constexpr std::array<ColorPair, 15> kPalette{{
    {"#1e1e1e", "#f5f5f7"}, // bg
    {"#2c2c2e", "#ffffff"}, // surface
    {"#48484a", "#e5e5ea"}, // surfacePressed
    {"#f5f5f7", "#1d1d1f"}, // text
    {"#98989d", "#6e6e73"}, // textSecondary
    {"#0a84ff", "#0a84ff"}, // accent
    {"#409cff", "#0071e3"}, // accentPressed
    {"#48484a", "#d2d2d7"}, // border
    {"#0a84ff", "#0a84ff"}, // borderFocus
    {"#3a3a3c", "#f0f0f2"}, // hover
    {"#0a84ff", "#007aff"}, // selection
    {"#8e8e93", "#8e8e93"}, // placeholder
    {"#f38ba8", "#dc2626"}, // error
    {"#e81123", "#dc2626"}, // closeButtonHover
    {"#585b70", "#9ca3af"}, // iconPlaceholder
}};

const QString kStyleTemplate = QStringLiteral(":/assets/style.qss");

} // namespace

ThemeManager::ThemeManager(QObject *parent)
    : QObject(parent)
    , m_theme(QStringLiteral("system"))
    , m_isDark(true)
{
    refreshDarkMode();
}

ThemeManager::~ThemeManager() = default;

QString ThemeManager::theme() const
{
    return m_theme;
}

bool ThemeManager::isDark() const
{
    return m_isDark;
}

QColor ThemeManager::color(Role role) const
{
    // The Role value indexes the table directly, with no bounds check. The enum's order and the
    // table's 15 rows must stay aligned, so a new role needs a row in the same position.
    const ColorPair &pair = kPalette[role];
    return QColor(QLatin1String(m_isDark ? pair.dark : pair.light));
}

QColor ThemeManager::bg() const { return color(Bg); }
QColor ThemeManager::surface() const { return color(Surface); }
QColor ThemeManager::surfacePressed() const { return color(SurfacePressed); }
QColor ThemeManager::text() const { return color(Text); }
QColor ThemeManager::textSecondary() const { return color(TextSecondary); }
QColor ThemeManager::accent() const { return color(Accent); }
QColor ThemeManager::accentPressed() const { return color(AccentPressed); }
QColor ThemeManager::border() const { return color(Border); }
QColor ThemeManager::borderFocus() const { return color(BorderFocus); }
QColor ThemeManager::hover() const { return color(Hover); }
QColor ThemeManager::selection() const { return color(Selection); }
QColor ThemeManager::placeholder() const { return color(Placeholder); }
QColor ThemeManager::error() const { return color(Error); }
QColor ThemeManager::closeButtonHover() const { return color(CloseButtonHover); }
QColor ThemeManager::iconPlaceholder() const { return color(IconPlaceholder); }

void ThemeManager::setTheme(const QString &theme)
{
    if (theme == m_theme)
        return;
    m_theme = theme;
    Q_EMIT themeChanged();
    refreshDarkMode();
}

void ThemeManager::refreshDarkMode()
{
    const bool wasDark = m_isDark;
    if (m_theme == QLatin1String("dark"))
        m_isDark = true;
    else if (m_theme == QLatin1String("light"))
        m_isDark = false;
    else
        // A system that states no preference gets the dark palette.
        m_isDark = SystemColorScheme::instance()->colorScheme() != SystemColorScheme::Scheme::Light;

    // For example, going from "system" on a dark desktop to "dark" leaves m_isDark true, so no
    // paletteChanged is sent.
    if (m_isDark != wasDark)
        Q_EMIT paletteChanged();
}

QString ThemeManager::styleSheet() const
{
    QFile file(kStyleTemplate);
    // When the resource is missing or unreadable, the result is an empty sheet rather than a
    // partly filled template.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    QString sheet = QString::fromUtf8(file.readAll());

    // Only twelve roles have placeholders; error, closeButtonHover and iconPlaceholder are never
    // substituted into the sheet.
    const std::pair<const char *, QColor> replacements[] = {
        {"@BG@", bg()},
        {"@SURFACE@", surface()},
        {"@SURFACE_PRESSED@", surfacePressed()},
        {"@TEXT@", text()},
        {"@TEXT_SECONDARY@", textSecondary()},
        {"@BORDER@", border()},
        {"@BORDER_FOCUS@", borderFocus()},
        {"@SELECTION@", selection()},
        {"@HOVER@", hover()},
        {"@ACCENT@", accent()},
        {"@ACCENT_PRESSED@", accentPressed()},
        {"@PLACEHOLDER@", placeholder()},
    };
    // Each placeholder ends in "@", so "@SURFACE@" cannot match inside "@SURFACE_PRESSED@", and
    // the replacement order does not matter. Every occurrence is replaced with a lower-case
    // "#rrggbb", for example "@BG@" becomes "#1e1e1e" in dark mode.
    for (const auto &[placeholder, colour] : replacements)
        sheet.replace(QLatin1String(placeholder), colour.name(QColor::HexRgb), Qt::CaseSensitive);
    return sheet;
}
