#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QWidget>

class Settings;
class ThemeManager;

// A small round window above all others: a left click shows or hides the launcher window, a
// left drag moves the icon (its place is saved on release), a right click opens a menu that
// can also switch the icon off. It paints itself from the current palette.
class FloatIcon : public QWidget
{
    Q_OBJECT

public:
    FloatIcon(Settings *settings, ThemeManager *themeManager, QWidget *mainWindow, QWidget *parent = nullptr);

    static constexpr int kSize = 48;

    // Where the icon goes at start: the stored point, unless a coordinate is negative (never
    // placed) or the icon would lie on no screen, as after unplugging a monitor; then 60 px in
    // from the bottom-right of the primary screen's available area. Without a primary screen
    // the stored point is used unchanged.
    static QPoint startPosition(const QPoint &stored, const QRect *primaryAvailable,
                                const QList<QRect> &availableAreas);
    // The same for the screens of this session.
    static QPoint startPosition(const QPoint &stored);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void toggleMainWindow();
    // Where nothing composites, the window is cut to the disc, or its corners would be black.
    void updateShape();
    // The painted disc: the icon less two pixels on every side.
    QRect discRect() const;
    void showMenu(const QPoint &globalPos);

    Settings *m_settings;
    ThemeManager *m_themeManager;
    QWidget *m_mainWindow;
    QPoint m_dragOffset;
    bool m_dragged = false;
};
