// The baseline of idle_bench.sh: the least a Qt program of this kind does. A start-up box, then
// one frameless 436 x 232 window, and a 100 ms UI timer that ticks for as long as the program
// runs, as the automation's check timer did. No pictures, no fonts of its own, no port.
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  QMessageBox box(QMessageBox::NoIcon, QStringLiteral("О программе..."), QStringLiteral("Baseline"), QMessageBox::Ok);
  box.exec();

  QWidget window(nullptr, Qt::Window | Qt::FramelessWindowHint);
  window.setFixedSize(436, 232);
  QTimer tick;
  tick.setTimerType(Qt::PreciseTimer);
  int ticks = 0;
  QObject::connect(&tick, &QTimer::timeout, [&ticks] { ++ticks; });
  tick.start(100);
  window.show();
  return QApplication::exec();
}
