// Draws the program icon: a very dark navy rounded square with a white, slanted capital K and
// three short blue motion lines to its left. Writes icon.png (1024 x 1024) and the sizes that
// window systems and trays ask for, icon-16.png ... icon-256.png, scaled down from it.
// Run once by hand: draw-icon resources/assets
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc < 2)
        return 2;

    const int size = 1024;
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);

    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);

    QPainterPath square;
    square.addRoundedRect(QRectF(32, 32, size - 64, size - 64), 200, 200);
    QLinearGradient navy(0, 0, 0, size);
    navy.setColorAt(0, QColor(0x14, 0x1f, 0x44));
    navy.setColorAt(1, QColor(0x0a, 0x11, 0x2a));
    painter.fillPath(square, navy);

    // The letter, sheared to lean forward.
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(640);
    font.setWeight(QFont::Black);
    QPainterPath letter;
    letter.addText(0, 0, font, QStringLiteral("K"));
    const QRectF bounds = letter.boundingRect();
    QTransform place;
    place.translate(size / 2.0 + 70, size / 2.0);
    place.shear(-0.22, 0);
    place.translate(-bounds.center().x(), -bounds.center().y());
    painter.fillPath(place.map(letter), Qt::white);

    // Three motion lines, the middle one longest.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x3d, 0x8b, 0xff));
    const qreal lineHeight = 44;
    const struct { qreal x, y, length; } lines[] = {
        {150, 380, 170}, {110, 490, 230}, {150, 600, 170},
    };
    for (const auto &line : lines)
        painter.drawRoundedRect(QRectF(line.x, line.y, line.length, lineHeight), lineHeight / 2, lineHeight / 2);
    painter.end();

    const QString folder = QString::fromLocal8Bit(argv[1]);
    bool saved = image.save(folder + QStringLiteral("/icon.png"), "PNG");
    for (int small : {16, 24, 32, 48, 64, 128, 256}) {
        const QImage scaled = image.scaled(small, small, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        saved = scaled.save(QStringLiteral("%1/icon-%2.png").arg(folder).arg(small), "PNG") && saved;
    }
    return saved ? 0 : 1;
}
