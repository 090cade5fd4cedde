// docs/window-1366x768.png: the real window, offscreen at 1366 x 768,
// polling the simulator's measurements for a while. scripts/screenshot
// builds and runs it.
#include <QApplication>
#include <QTest>

#include "gui_fixture.h"
#include "tabs/measure/measure.h"

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: screenshot_window OUT.png\n");
        return 2;
    }
    OwnSettings settings;
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
    GuiFixture f;
    f.sim->set_ticking(true);
    // A real line's pace, so the status line's figures are a real line's.
    f.sim->set_baud(19200);
    MainWindow &w = *f.window;
    w.resize(1366, 768);
    if (!f.connect_from_tab()) return 1;
    f.select_tab(4);
    w.measure_tab->start_read->click();
    // A stretch of trend and a count of requests in the status line.
    QTest::qWait(20000);
    QCoreApplication::processEvents();
    if (!w.grab().save(QString::fromLocal8Bit(argv[1]))) return 1;
    w.measure_tab->stop_read->click();
    if (!QTest::qWaitFor([&] { return idle(w.measure_tab); }, 10000)) return 1;
    return 0;
}
