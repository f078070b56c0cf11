/*
 * Draws the program icon in a fixed 32-pixel square and emits clicked for a left press released
 * inside it. The mouse handlers only set the hovered and pressed flags and repaint; paintEvent
 * reads both flags to choose the disc behind the icon.
 */
#include "managementicon.h"

#include "appicon.h"

#include <QMouseEvent>
#include <QPainter>

namespace {

constexpr int kSize = 32;
constexpr int kHoverAlpha = 45;
constexpr int kPressedAlpha = 76;
// The icon is centred in the widget: 5 + 22 + 5 = 32 pixels each way.
const QRect kIconRect(5, 5, 22, 22);

} // namespace

ManagementIcon::ManagementIcon(QWidget *parent)
    : QWidget(parent)
    , m_icon(applicationIcon())
{
    setFixedSize(kSize, kSize);
    setCursor(Qt::PointingHandCursor);
}

ManagementIcon::~ManagementIcon() = default;

void ManagementIcon::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_pressed = true;
        update();
    }
    QWidget::mousePressEvent(event);
}

void ManagementIcon::mouseReleaseEvent(QMouseEvent *event)
{
    // A press that is dragged out and released elsewhere emits nothing.
    const bool click =
        m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    update();
    if (click)
        Q_EMIT clicked();
    QWidget::mouseReleaseEvent(event);
}

void ManagementIcon::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QWidget::enterEvent(event);
}

void ManagementIcon::leaveEvent(QEvent *event)
{
    m_hovered = false;
    // Because leaving clears the press, coming back with the button held and releasing does not
    // click.
    m_pressed = false;
    update();
    QWidget::leaveEvent(event);
}

void ManagementIcon::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_hovered || m_pressed) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(128, 128, 128, m_pressed ? kPressedAlpha : kHoverAlpha));
        // Inset by one pixel so the antialiased edge of the disc is not clipped.
        painter.drawEllipse(rect().adjusted(1, 1, -1, -1));
    }
    m_icon.paint(&painter, kIconRect, Qt::AlignCenter, QIcon::Normal, QIcon::Off);
}
