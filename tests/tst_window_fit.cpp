// The first window on the screen the offscreen platform was given (see
// desktop.cmake): the window with its frame within the screen's free area,
// the status line on screen.
#include <QScreen>
#include <QSettings>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>

#include "engine/remembered.h"
#include "gui_fixture.h"

class TestWindowFit : public QObject {
    Q_OBJECT
    std::unique_ptr<OwnSettings> settings;

private slots:
    // Nothing remembered: the window opens at its start size.
    void init() { settings = std::make_unique<OwnSettings>(); }
    void cleanup() { settings.reset(); }

    void firstWindowFits() {
        const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
        GuiFixture f;
        MainWindow &w = *f.window;
        const auto where = [&] {
            const QRect r = w.frameGeometry();
            return QStringLiteral("screen %1x%2, frame %3,%4 %5x%6")
                .arg(available.width())
                .arg(available.height())
                .arg(r.x())
                .arg(r.y())
                .arg(r.width())
                .arg(r.height());
        };
        QTRY_VERIFY2(available.contains(w.frameGeometry()), qPrintable(where()));
        for (QWidget *line : {static_cast<QWidget *>(w.status_note),
                              static_cast<QWidget *>(w.notebook->tabBar())}) {
            const QRect on_screen(line->mapToGlobal(QPoint(0, 0)), line->size());
            QVERIFY2(available.contains(on_screen), qPrintable(where()));
        }
        // As large as the start size, or as the screen lets it be.
        const QSize frame = w.frameGeometry().size() - w.size();
        QCOMPARE(w.size(), QSize(1250, 760).boundedTo(available.size() - frame));
    }
};

QTEST_MAIN(TestWindowFit)
#include "tst_window_fit.moc"
