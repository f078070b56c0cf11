#pragma once

#include <QIcon>
#include <QWidget>

// The small round button at the right end of the command line that opens user management.
// It paints the program icon, with a faint grey disc while hovered and a darker one while
// pressed; these colours are fixed and do not follow the theme.
class ManagementIcon : public QWidget
{
    Q_OBJECT

public:
    explicit ManagementIcon(QWidget *parent = nullptr);
    ~ManagementIcon() override;

Q_SIGNALS:
    // A left press followed by a left release inside the icon.
    void clicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QIcon m_icon;
    bool m_hovered = false;
    bool m_pressed = false;
};
