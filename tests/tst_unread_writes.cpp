// Settings writes send only what the engineer chose: texts read from this
// instrument since the connect, typed or picked. Anything else (the tabs'
// start texts, a failed read, a reading of an earlier connect) refuses the
// write at the press, with one box naming the fields, and nothing goes out.
#include <QTabWidget>

#include "engine/channel_notebook.h"
#include "gui_fixture.h"
#include "tab_requests.h"
#include "tabs/doser/doser.h"
#include "tabs/system_settings/system_settings.h"

namespace {

QString unread(const QString &fields) {
    return QStringLiteral(
               "Значения не считаны из прибора: %1.\nНажмите \"Прочитать\" или "
               "введите значения.\nНичего не записано.")
        .arg(fields);
}

const QString kDoses = QStringLiteral(
    "\"Доза 1, м3\", \"Доза 2, м3\", \"Доза 3, м3\", \"Доза 4, м3\", \"Доза 5, м3\", "
    "\"Доза 6, м3\", \"Доза 7, м3\", \"Доза 8, м3\"");

QStringList boxes() {
    QStringList out;
    for (const auto &s : dialogs::take_shown()) out << s.title + QStringLiteral(": ") + s.text;
    return out;
}

struct Settings : ConnectedFixture {
    Settings() : ConnectedFixture({}, 9) {}
    Tab10 *tab() const { return window->settings_tab; }
    bool press(const char *name) {
        QPushButton *b = named<QPushButton>(tab(), name);
        if (!b->isEnabled()) return false;
        b->click();
        return QTest::qWaitFor([&] { return !tab()->form().busy(); }, 20000);
    }
};

struct DoseList : ConnectedFixture {
    DoseList() : ConnectedFixture({}, 2) {
        Tab3 *t = window->dispenser_tab;
        t->notebook->setCurrentIndex(4);
        if (!QTest::qWaitFor([t] { return !t->busy(); }, 20000)) qFatal("doser busy");
        sim->clear_log();
        dialogs::take_shown();
    }
    QWidget *panel() const { return window->dispenser_tab->notebook->currentWidget(); }
    bool press(const char *name) {
        auto *b = panel()->findChild<QPushButton *>(QString::fromLatin1(name));
        if (!b || !b->isEnabled()) return false;
        b->click();
        return QTest::qWaitFor([this] { return !window->dispenser_tab->busy(); }, 20000);
    }
    QLineEdit *dose(int k) const {
        return panel()->findChild<QLineEdit *>(QStringLiteral("dose%1").arg(k));
    }
};

}  // namespace

class TestUnreadWrites : public QObject {
    Q_OBJECT
private slots:
    // A write pressed first, before any read, on each kind of tab.
    void unread_start_texts_data() {
        QTest::addColumn<int>("tab");
        QTest::addColumn<int>("sub");  // sub-tab of the doser, -1 none
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("fields");
        QTest::newRow("dose list") << 2 << 4 << "click_write_dose" << kDoses;
        // The link is at address 1 here: "1" would move nothing, but no one
        // has seen the instrument's address.
        QTest::newRow("address") << 9 << -1 << "writeadress"
                                 << "\"Адрес\"";
        QTest::newRow("speed") << 9 << -1 << "writerate"
                               << "\"Скорость, бод\"";
        QTest::newRow("RTS") << 9 << -1 << "writerts"
                             << "\"RTS, мс\"";
        // Shown from what the connect read, not read by the tab.
        QTest::newRow("device kind") << 9 << -1 << "writedevice"
                                     << "\"Конфигурация прибора\"";
        QTest::newRow("clock") << 9 << -1 << "writetime"
                               << "\"Режим перевода\", \"Дата/Время\"";
        QTest::newRow("calibration entry")
            << 6 << -1 << QStringLiteral("Ввод") << "\"Смещение нуля, мкс\"";
        QTest::newRow("universal output") << 1 << -1 << QStringLiteral("Записать") << "\"Тип\"";
        QTest::newRow("set dose") << 2 << 0 << "writedose"
                                  << "\"Значение дозы, м3\"";
    }
    void unread_start_texts() {
        QFETCH(int, tab);
        QFETCH(int, sub);
        QFETCH(QString, button);
        QFETCH(QString, fields);
        // The doser reads its selected doser on entry: a silent instrument
        // leaves the start texts.
        ConnectedFixture f({}, 0);
        f.sim->inject(sim::Fault::Silence, -1);
        f.select_tab(tab);
        Tab3 *doser = f.window->dispenser_tab;
        if (sub >= 0) doser->notebook->setCurrentIndex(sub);
        QVERIFY(QTest::qWaitFor([&] { return !doser->busy(); }, 20000));
        f.sim->clear_faults();
        f.sim->clear_log();
        dialogs::take_shown();
        QPushButton *b = button_of(f.window->notebook->widget(tab), button);
        QVERIFY(b && b->isEnabled());
        b->click();
        QCOMPARE(boxes(), QStringList{QStringLiteral("Ошибка: ") + unread(fields)});
        QTRY_VERIFY(b->isEnabled());
        QCoreApplication::processEvents();
        QVERIFY(dialogs::take_shown().empty());
        QCOMPARE(writes_in(*f.sim), QStringList{});
        QCOMPARE(dialogs::last_note(), QString());
    }

    // Read or typed goes out; a failed read, an earlier connect's reading
    // or the start text does not.
    void dose_list_origins() {
        DoseList d;
        for (int k = 1; k <= 8; ++k) d.sim->set_float(449911 + 2 * k, float(k));
        d.sim->inject_at(449915, sim::Fault::Exception, -1);
        QVERIFY(d.press("click_read_dose"));
        QCOMPARE(d.dose(2)->text(), QStringLiteral("error"));
        d.sim->clear_faults();
        d.sim->clear_log();
        dialogs::take_shown();
        QVERIFY(d.press("click_write_dose"));
        QCOMPARE(boxes(), QStringList{QStringLiteral("Ошибка: ") +
                                      unread(QStringLiteral("\"Доза 2, м3\""))});
        QCOMPARE(writes_in(*d.sim), QStringList{});

        type_into(d.dose(2), QStringLiteral("2.5"));
        QVERIFY(d.press("click_write_dose"));
        QVERIFY(boxes().isEmpty());
        QCOMPARE(writes_in(*d.sim),
                 (QStringList{"449913=3F80:0000", "449915=4020:0000", "449917=4040:0000",
                              "449919=4080:0000", "449921=40A0:0000", "449923=40C0:0000",
                              "449925=40E0:0000", "449927=4100:0000"}));
        QCOMPARE(dialogs::last_note(), QStringLiteral("Записано"));

        // Another connect may be another instrument: what was read and what
        // stands on screen before it are no longer readings.
        QVERIFY(d.click_link(d.tab()->chanel_connection));
        QVERIFY(d.connect_from_tab());
        d.select_tab(2);
        d.sim->clear_log();
        dialogs::take_shown();
        QVERIFY(d.press("click_write_dose"));
        // Dose 2 was typed, not read.
        QCOMPARE(
            boxes(),
            QStringList{QStringLiteral("Ошибка: ") +
                        unread(QStringLiteral("\"Доза 1, м3\", \"Доза 3, м3\", \"Доза 4, м3\", "
                                              "\"Доза 5, м3\", \"Доза 6, м3\", \"Доза 7, м3\", "
                                              "\"Доза 8, м3\""))});
        QCOMPARE(writes_in(*d.sim), QStringList{});
    }

    // The speed the combo box shows is the speed written, however it came
    // to be shown; a read sets it without counting as a pick.
    void combo_box_follows_every_change() {
        Settings s;
        auto *rate = named<QComboBox>(s.tab(), "rate");
        // Not a click: as an assistive tool sets it.
        rate->setCurrentIndex(rate->findText(QStringLiteral("57600")));
        QVERIFY(s.press("writerate"));
        QVERIFY(s.wait_link());
        QCOMPARE(writes_in(*s.sim), QStringList{"400002=6"});
        QCOMPARE(boxes(), QStringList{});

        // The instrument now at 57600, read back: the read shows it and the
        // write sends the reading.
        s.sim->clear_log();
        QVERIFY(s.press("readsettings"));
        QCOMPARE(rate->currentText(), QStringLiteral("57600"));
        QVERIFY(s.press("writerate"));
        QVERIFY(s.wait_link());
        QCOMPARE(writes_in(*s.sim), QStringList{"400002=6"});
        QCOMPARE(boxes(), QStringList{});
    }
};

QTEST_MAIN(TestUnreadWrites)
#include "tst_unread_writes.moc"
