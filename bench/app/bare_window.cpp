// Shows one empty window and waits: what any Qt Widgets program costs on this machine, to
// compare the launcher's start-up and memory with (bench/measure-x11).
#include <QApplication>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Bare window"));
    window.resize(760, 470);
    window.show();
    return app.exec();
}
