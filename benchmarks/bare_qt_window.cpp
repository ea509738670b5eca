// The floor for the program's start-up: a bare Qt window of the main window's size, a label
// on it, with the given caption. The start-up benchmark times it beside the program.
#include <QApplication>
#include <QLabel>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QLabel window(QString::fromUtf8("蓝莓小屋"));
    window.setWindowTitle(QString::fromUtf8(argc > 1 ? argv[1] : "bare"));
    window.resize(790, 560);
    window.show();
    return application.exec();
}
