// Buttons of several tabs pressed while no link is open: one "Нет
// соединения" box at the press, no job started, nothing on the line.
#include <QCheckBox>
#include <QTabWidget>

#include "gui_fixture.h"
#include "tabs/archives/archives.h"

namespace {}  // namespace

class TestNoLink : public QObject {
    Q_OBJECT
private slots:
    void press_data() {
        QTest::addColumn<int>("tab");
        QTest::addColumn<int>("archive");  // archive sub-tab, -1 for none
        QTest::addColumn<QString>("button");
        const struct {
            const char *name;
            int tab, archive;
            const char *button;
        } rows[] = {
            {"periphery: read", 1, -1, "Прочитать"},
            {"periphery: write", 1, -1, "Записать"},
            {"archives: hourly read", 3, 0, "Прочитать"},
            {"archives: last record", 3, 0, "Получить"},
            {"archives: failure read", 3, 6, "Прочитать"},
            {"archives: clean", 3, 10, "Очистить"},
            {"system settings: read all", 9, -1, "readparameters"},
            {"system settings: read interface", 9, -1, "readsettings"},
            {"system settings: write address", 9, -1, "writeadress"},
            {"system settings: initialise", 9, -1, "initdevice"},
            {"clock: write", 9, -1, "writetime"},
            {"clock: system time", 9, -1, "writesystemtime"},
            {"doser: start read", 2, -1, "startread"},
            {"measurements: start read", 4, -1, "Старт чтения"},
            {"status: start read", 5, -1, "Старт чтения"},
            {"calibration: zero start", 6, -1, "Старт"},
        };
        for (const auto &r : rows)
            QTest::newRow(r.name) << r.tab << r.archive << QString::fromUtf8(r.button);
    }
    void press() {
        QFETCH(int, tab);
        QFETCH(int, archive);
        QFETCH(QString, button);
        GuiFixture f;
        f.select_tab(tab);
        QWidget *page = f.window->notebook->widget(tab);
        if (archive >= 0) {
            f.window->archives_tab->archive_notebook->setCurrentIndex(archive);
            if (const auto *all = f.window->archives_tab->panel().all_archives)
                const_cast<QCheckBox *>(all)->setChecked(true);
        }
        QPushButton *b = button_of(page, button);
        QVERIFY(b);
        QVERIFY(b->isEnabled());
        dialogs::take_shown();
        b->click();
        // Said at the press, before any job could have ended.
        const auto shown = dialogs::take_shown();
        // A confirmation asked before is answered yes.
        QStringList texts;
        for (const auto &s : shown)
            if (s.kind != dialogs::Kind::Question)
                texts << QStringLiteral("%1 %2: %3").arg(int(s.kind)).arg(s.title, s.text);
        QCOMPARE(texts, QStringList{QStringLiteral("0 Ошибка: Нет соединения")});
        // A started job would hold its button until it ends.
        QVERIFY(b->isEnabled());
        QVERIFY(!f.window->archives_tab->reading());
        QCoreApplication::processEvents();
        QVERIFY(dialogs::take_shown().empty());
        QCOMPARE(f.sim->log().size(), size_t(0));
    }
};

QTEST_MAIN(TestNoLink)
#include "tst_no_link.moc"
