#pragma once

#include <QColor>
#include <QObject>
#include <QString>

// Turns the theme setting ("system", "light" or "dark") into one of two fixed palettes and
// builds the application style sheet from it.
//
// Only the exact texts "dark" and "light" fix the mode; any other text follows the system
// colour scheme (SystemColorScheme), where an unknown scheme counts as dark. themeChanged
// follows a new theme text and paletteChanged a flip of the resolved mode, in that order, so
// receivers of themeChanged still see the previous mode's colours.
class ThemeManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString theme READ theme WRITE setTheme NOTIFY themeChanged)
    Q_PROPERTY(bool isDark READ isDark NOTIFY paletteChanged)
    Q_PROPERTY(QColor bg READ bg NOTIFY paletteChanged)
    Q_PROPERTY(QColor surface READ surface NOTIFY paletteChanged)
    Q_PROPERTY(QColor surfacePressed READ surfacePressed NOTIFY paletteChanged)
    Q_PROPERTY(QColor text READ text NOTIFY paletteChanged)
    Q_PROPERTY(QColor textSecondary READ textSecondary NOTIFY paletteChanged)
    Q_PROPERTY(QColor accent READ accent NOTIFY paletteChanged)
    Q_PROPERTY(QColor accentPressed READ accentPressed NOTIFY paletteChanged)
    Q_PROPERTY(QColor border READ border NOTIFY paletteChanged)
    Q_PROPERTY(QColor borderFocus READ borderFocus NOTIFY paletteChanged)
    Q_PROPERTY(QColor hover READ hover NOTIFY paletteChanged)
    Q_PROPERTY(QColor selection READ selection NOTIFY paletteChanged)
    Q_PROPERTY(QColor placeholder READ placeholder NOTIFY paletteChanged)
    Q_PROPERTY(QColor error READ error NOTIFY paletteChanged)
    Q_PROPERTY(QColor closeButtonHover READ closeButtonHover NOTIFY paletteChanged)
    Q_PROPERTY(QColor iconPlaceholder READ iconPlaceholder NOTIFY paletteChanged)

public:
    explicit ThemeManager(QObject *parent = nullptr);
    ~ThemeManager() override;

    QString theme() const;
    bool isDark() const;

    QColor bg() const;
    QColor surface() const;
    QColor surfacePressed() const;
    QColor text() const;
    QColor textSecondary() const;
    QColor accent() const;
    QColor accentPressed() const;
    QColor border() const;
    QColor borderFocus() const;
    QColor hover() const;
    QColor selection() const;
    QColor placeholder() const;
    QColor error() const;
    QColor closeButtonHover() const;
    QColor iconPlaceholder() const;

    // Stores a new theme text, emits themeChanged and resolves the mode again. The text
    // already stored changes nothing, not even the mode.
    void setTheme(const QString &theme);
    // Resolves the mode from the theme text and the system colour scheme; emits
    // paletteChanged when it flips. Connect the system scheme's change signal here.
    void refreshDarkMode();

    // The style-sheet template ":/assets/style.qss" with its colour placeholders filled from
    // the current palette; empty when the template cannot be read.
    QString styleSheet() const;

Q_SIGNALS:
    void themeChanged();
    void paletteChanged();

private:
    enum Role {
        Bg,
        Surface,
        SurfacePressed,
        Text,
        TextSecondary,
        Accent,
        AccentPressed,
        Border,
        BorderFocus,
        Hover,
        Selection,
        Placeholder,
        Error,
        CloseButtonHover,
        IconPlaceholder,
    };
    QColor color(Role role) const;

    QString m_theme;
    bool m_isDark;
};
