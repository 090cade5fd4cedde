// The parameters tab against the simulator: what entering it, changing
// sub-tabs and each button send, what a read shows, the pairing of sensor
// type and scheme, and how a bad field or a silent register ends a write.
#include <QComboBox>
#include <QElapsedTimer>
#include <QFormLayout>
#include <QGroupBox>
#include <QTimer>

#include "engine/channel_notebook.h"
#include "gui_fixture.h"
#include "panel_probe.h"
#include "tabs/parameters/parameters.h"
#include "tabs/system_settings/system_settings.h"

using namespace probe;

namespace {

// Frame titles double as lookup keys: the helpers find a frame by comparing this text, and the
// frame columns of the data tables pass the same constants to Tab::press.
const QString main_frame = QStringLiteral("Основные параметры");
const QString processing_frame = QStringLiteral("Обработка результатов");

// Row labels of a frame, top to bottom.
QStringList labels(QWidget *root, const QString &title) {
    // A missing frame yields a marker entry instead of an empty list, so a comparison against a
    // variant fails with a readable reason. Rows without a label widget, or with a label that is
    // not a QLabel, are skipped.
    QStringList out;
    QGroupBox *g = frame(root, title);
    if (!g) return {QStringLiteral("<no frame>")};
    for (QFormLayout *form : g->findChildren<QFormLayout *>())
        for (int r = 0; r < form->rowCount(); ++r)
            if (auto *l = form->itemAt(r, QFormLayout::LabelRole))
                if (auto *text = qobject_cast<QLabel *>(l->widget())) out << text->text();
    return out;
}

// A button under the frame `title`.
QPushButton *button(QWidget *root, const QString &title, const QString &text) {
    // The search starts at the frame's parent, so a button placed beside the group box is found
    // too. Both frames have a button "Записать", so telling them apart relies on the two frames
    // having different parents. Mnemonic ampersands are stripped before the comparison, and the
    // first match wins.
    QGroupBox *g = frame(root, title);
    if (!g) return nullptr;
    for (QPushButton *b : g->parentWidget()->findChildren<QPushButton *>())
        if (QString(b->text()).remove(u'&') == text) return b;
    return nullptr;
}

// The variant lists give the rows in screen order, which is not the register order. In variant 0
// roughness stands above viscosity, while the read takes viscosity (449285) before roughness
// (449287). Variant 0 belongs to clamp-on sensors and also to an empty scheme picked by hand.
const QStringList variant0 = {"L окружности, мм",     "D наружный, мм",     "D в пл. ПЭА, мм",
                              "Материал стенки",      "Толщина стенки, мм", "Материал покрытия",
                              "Толщина покрытия, мм", "Осевая база, мм",    "Шероховатость, мм",
                              "Вязкость, сСт",        "Фазовая скорость"};
// Inserted sensors with scheme "Диаметр", code 3. Compared with variant 0, the materials, the
// coating thickness and the phase velocity are gone and the device base is added.
const QStringList variant1 = {"L окружности, мм",   "D наружный, мм",   "D в пл. ПЭА, мм",
                              "Толщина стенки, мм", "База прибора, мм", "Осевая база, мм",
                              "Шероховатость, мм",  "Вязкость, сСт"};
// Inserted sensors with scheme "Хорда", code 4. Five geometric rows remain, with neither roughness
// nor viscosity.
const QStringList variant2 = {"L окружности, мм", "D наружный, мм", "Толщина стенки, мм",
                              "База прибора, мм", "Осевая база, мм"};
// Inserted sensors with scheme "U-колено", code 5. Here the inner diameter replaces the
// circumference and the outer diameter, and the base row has its own wording, so a lookup by
// "Осевая база, мм" does not fit this variant.
const QStringList variant3 = {"D внутренний, мм", "База прибора, мм", "Аксиальная база, мм",
                              "Вязкость, сСт"};

}  // namespace

// Qt Test runs the private slots in declaration order and calls a slot named like a test plus
// _data first, to fill the table that QFETCH reads. The rows of a table share one test body, which
// builds its own Tab, so registers and typed text set on one fixture do not carry over to the next
// row.
class TestParameters : public QObject {
    Q_OBJECT

private slots:
    void layout_at_start();
    void reads_data();
    void reads();
    void pairing_data();
    void pairing();
    void main_write_data();
    void main_write();
    void empty_scheme_read_keeps_the_variant();
    void processing_write_data();
    void processing_write();
    void shown_texts_data();
    void shown_texts();
    void sub_tabs_follow_the_channel_count_data();
    void sub_tabs_follow_the_channel_count();
    void typed_text_survives_a_rebuild_not_a_read();
    void replaced_read_drops_its_results();
    void bad_field_sends_nothing_data();
    void bad_field_sends_nothing();
    void silent_register_ends_the_write_data();
    void silent_register_ends_the_write();
    void window_answers_during_a_silent_read();

private:
    struct Tab {
        // The fixture must stay declared before the tab pointer: members are initialised in
        // declaration order, and the pointer is taken from the fixture's window.
        ConnectedFixture f{{}, 0};
        Tab8 *tab = f.window->parameters_tab;

        // Asked for afresh at each use, because a sub-tab change or a rebuild can change which
        // widget is the current panel. A pointer kept across such a step may be stale.
        QWidget *panel() { return tab->channel_panel(); }
        // Spins the event loop until the form is no longer busy, so a read or write can finish
        // meanwhile. It returns false after 60 seconds; the limit is generous because a read from
        // a silent instrument alone takes more than 5 seconds.
        bool idle() {
            return QTest::qWaitFor([&] { return !tab->form().busy(); }, 60000);
        }
        // Selects the parameters tab and waits for its read.
        bool enter() {
            f.select_tab(7);
            return idle();
        }
        // Channels count from 1 and tab indexes from 0. Choosing the sub-tab that is already
        // current emits no change in Qt, so such a call starts no read by itself.
        bool select_channel(int channel) {
            tab->notebook_parameters->setCurrentIndex(channel - 1);
            return idle();
        }
        // The tab shown on `channel`, its read done, the log emptied.
        bool open(int channel) {
            // Entering reads the sub-tab that is current, which is channel 1 in a new window, so
            // another channel needs a second step and a second read. The log is cleared after
            // both, and whatever it holds later comes from the action under test.
            if (!enter()) return false;
            if (channel != 1 && !select_channel(channel)) return false;
            f.sim->clear_log();
            return true;
        }
        // A missing button gives false, but a click on a disabled one does nothing in Qt and the
        // result is still true. Call it when the form is idle, and check the log or the dialogs
        // for the effect.
        bool press(const QString &title, const QString &text) {
            QPushButton *b = button(panel(), title, text);
            if (!b) return false;
            b->click();
            return idle();
        }
        // The probe:: prefix is needed, since the unqualified name would find this member and not
        // the helper. The panel is taken once per call, before the first entry is typed; the tests
        // put a pick of type or scheme last in its list.
        void type_all(const QStringList &typed) { probe::type_all(panel(), typed); }
    };
};

// Before any connection the first sub-tab holds the panel of the initial
// texts, and nothing was read.
void TestParameters::layout_at_start() {
    Tab t;
    // Keeping the panel pointer is fine in this test, as nothing here picks, reads or changes the
    // sub-tab.
    QWidget *p = t.panel();
    QVERIFY(p);
    QCOMPARE(p->parentWidget(), t.tab->notebook_parameters->widget(0));
    QCOMPARE(shown(p, "Тип датчиков"), QStringLiteral("Накладные"));
    QCOMPARE(shown(p, "Схема установки"), QStringLiteral("Z-схема"));
    QCOMPARE(labels(p, main_frame), variant0);
    QCOMPARE(labels(p, processing_frame),
             (QStringList{"Медиана", "Среднее", "Тип фильтрации", "Коэф. уср. dt", "Порог Kdt, %",
                          "Коэф. уср. врем. пр.", "Время инерции, с.", "Ускорение, м/с2",
                          "Отсечка, м3/ч", "Макс скорость потока, м/с", "Нижняя установка, м3/ч",
                          "Верхняя установка, м3/ч", "Знак потока"}));
    // These are the texts before any read, and their format can differ from that of a read value.
    // Roughness starts with four decimals as 1.0000, yet a read shows five, and the averaging time
    // coefficient starts as 0 but is read as -1.500.
    const QStringList initial = {"L окружности, мм=1.00",
                                 "D наружный, мм=1.00",
                                 "D в пл. ПЭА, мм=1.00",
                                 "Материал стенки=Ст. углер.",
                                 "Толщина стенки, мм=1.00",
                                 "Материал покрытия=Нет",
                                 "Толщина покрытия, мм=1.00",
                                 "Осевая база, мм=1.00",
                                 "Шероховатость, мм=1.0000",
                                 "Вязкость, сСт=1.0000",
                                 "Фазовая скорость=1.00000",
                                 "Медиана=0",
                                 "Среднее=0",
                                 "Тип фильтрации=Среднее",
                                 "Коэф. уср. dt=0.000",
                                 "Порог Kdt, %=0",
                                 "Коэф. уср. врем. пр.=0",
                                 "Время инерции, с.=0",
                                 "Ускорение, м/с2=0.000",
                                 "Отсечка, м3/ч=0.000",
                                 "Макс скорость потока, м/с=0.0000",
                                 "Нижняя установка, м3/ч=0.000",
                                 "Верхняя установка, м3/ч=0.000",
                                 "Знак потока=-"};
    // The part before the equals sign is the row label and the part after it is the expected text.
    // The 24 pairs cover the 11 rows of variant 0 and the 13 rows of the processing frame.
    for (const QString &pair : initial) {
        const auto parts = pair.split(u'=');
        QCOMPARE(shown(p, parts[0]), parts[1]);
    }
    QVERIFY(button(p, main_frame, "Записать"));
    QVERIFY(button(p, processing_frame, "Записать"));
    QVERIFY(button(p, processing_frame, "Прочитать"));
    // Building the panel must not touch the line: the first read belongs to entering the tab.
    QVERIFY(t.f.sim->log().empty());
}

void TestParameters::reads_data() {
    QTest::addColumn<int>("channel");
    // Registers are written as address=value and are set after the tab has been opened, so it is
    // the pressed read, not the one on entry, that meets them.
    QTest::addColumn<QStringList>("registers");
    QTest::addColumn<QList<int>>("read");
    QTest::addColumn<QStringList>("fields");
    // A full clamp-on read is 26 requests: type and scheme, 11 values of the main frame, then 13
    // of the processing frame from 400101 to 400106. Type and scheme come first because they
    // decide which main registers follow.
    QTest::newRow("channel 1, clamp-on Z")
        << 1 << QStringList{}
        << QList<int>{400097, 400098, 449265, 449271, 449273, 400099, 449267, 400100, 449269,
                      449275, 449285, 449287, 449291, 400101, 416419, 400245, 449335, 400103,
                      449331, 416485, 449833, 449841, 449333, 449849, 449857, 400106}
        << variant0;
    // The step between channels depends on the register block. From channel 1 to 2, 400097 becomes
    // 400129 (32), 449265 becomes 449361 (96), 416419 becomes 416435 (16), 449833 becomes 449835
    // (2) and 400245 becomes 400246 (1). The read also takes phase velocity, 449387, although
    // variant 1 has no row for it.
    QTest::newRow("channel 2, inserted, diameter")
        << 2 << QStringList{"400129=1", "400130=3"}
        << QList<int>{400129, 400130, 449361, 449367, 449369, 449363, 449375, 449371,
                      449381, 449383, 449387, 400133, 416435, 400246, 449431, 400135,
                      449427, 416486, 449835, 449843, 449429, 449851, 449859, 400138}
        << variant1;
    QTest::newRow("channel 3, inserted, chord")
        << 3 << QStringList{"400161=1", "400162=4"}
        << QList<int>{400161, 400162, 449457, 449463, 449459, 449471, 449467,
                      400165, 416451, 400247, 449527, 400167, 449523, 416487,
                      449837, 449845, 449525, 449853, 449861, 400170}
        << variant2;
    // Channel 4 lies three steps from channel 1: 400097 + 3 * 32 = 400193 for the type, and 449277
    // + 3 * 96 = 449565 for the inner diameter.
    QTest::newRow("channel 4, inserted, U-bend")
        << 4 << QStringList{"400193=1", "400194=5"}
        << QList<int>{400193, 400194, 449565, 449567, 449569, 449573, 400197,
                      416467, 400248, 449623, 400199, 449619, 416488, 449839,
                      449847, 449621, 449855, 449863, 400202}
        << variant3;
    // A type outside the list keeps "Накладные": the pair is valid.
    QTest::newRow("type 2 keeps the shown type")
        << 1 << QStringList{"400097=2", "400098=2"}
        << QList<int>{400097, 400098, 449265, 449271, 449273, 400099, 449267, 400100, 449269,
                      449275, 449285, 449287, 449291, 400101, 416419, 400245, 449335, 400103,
                      449331, 416485, 449833, 449841, 449333, 449849, 449857, 400106}
        << variant0;
    // Clamp-on sensors do not go with a chord, so the read ends after the two registers of the
    // pair. Neither the main values nor the processing values are requested, and the panel stays
    // at variant 0.
    QTest::newRow("clamp-on with chord stops")
        << 1 << QStringList{"400097=0", "400098=4"} << QList<int>{400097, 400098} << variant0;
    QTest::newRow("empty scheme stops")
        << 1 << QStringList{"400098=0"} << QList<int>{400097, 400098} << variant0;
}

// Pressing "Прочитать" reads the channel's column in order and shows the
// variant of the pair read.
void TestParameters::reads() {
    QFETCH(int, channel);
    QFETCH(QStringList, registers);
    QFETCH(QList<int>, read);
    QFETCH(QStringList, fields);
    Tab t;
    QVERIFY(t.open(channel));
    // Set after opening, so the panel first shows what the entry read brought. A variant expected
    // below must therefore come from the pressed read, and a read that stops must leave the
    // earlier rows in place.
    set_registers(*t.f.sim, registers);
    QVERIFY(t.press(processing_frame, "Прочитать"));
    // The comparison covers order as well as content, so a register read twice, skipped or moved
    // fails here.
    QCOMPARE(reads_of(*t.f.sim), read);
    QVERIFY(writes_of(*t.f.sim).isEmpty());
    QCOMPARE(labels(t.panel(), main_frame), fields);
    // The panel must sit on the page of the selected channel, since the sub-tabs are separate
    // pages.
    QCOMPARE(t.panel()->parentWidget(), t.tab->notebook_parameters->widget(channel - 1));
    // A read that stops at an unsuitable or empty pair ends quietly: those rows expect no message
    // box either.
    QVERIFY(dialogs::take_shown().empty());
}

void TestParameters::pairing_data() {
    // The codes used below are 0 for clamp-on and 1 for inserted. Schemes run 0 "пусто", 1 Z, 2 V,
    // 3 "Диаметр", 4 "Хорда", 5 "U-колено".
    QTest::addColumn<int>("sensor");  // registers 400097, 400098 when entering
    QTest::addColumn<int>("scheme");
    QTest::addColumn<QString>("pick");
    QTest::addColumn<QString>("type_shown");
    QTest::addColumn<QString>("scheme_shown");
    QTest::addColumn<QStringList>("fields");
    // Clamp-on sensors go with Z, V or the empty scheme. A chord or U-bend picked with them is
    // replaced by V, so the type wins over the scheme just picked.
    QTest::newRow("clamp-on V, chord picked") << 0 << 2 << "Схема установки=Хорда"
                                              << "Накладные"
                                              << "V-схема" << variant0;
    QTest::newRow("clamp-on V, U-bend picked") << 0 << 2 << "Схема установки=U-колено"
                                               << "Накладные"
                                               << "V-схема" << variant0;
    // Inserted sensors go with diameter, chord, U-bend or the empty scheme. Z is none of these, so
    // changing the type moves the scheme to "Диаметр" and the rows to variant 1.
    QTest::newRow("clamp-on Z, inserted picked") << 0 << 1 << "Тип датчиков=Врезные"
                                                 << "Врезные"
                                                 << "Диаметр" << variant1;
    QTest::newRow("clamp-on Z, V picked") << 0 << 2 << "Схема установки=V-схема"
                                          << "Накладные"
                                          << "V-схема" << variant0;
    // The same correction starts from the type: the chord left from the inserted sensors does not
    // suit clamp-on and becomes V, not Z.
    QTest::newRow("inserted chord, clamp-on picked") << 1 << 4 << "Тип датчиков=Накладные"
                                                     << "Накладные"
                                                     << "V-схема" << variant0;
    QTest::newRow("inserted U-bend, Z picked") << 1 << 5 << "Схема установки=Z-схема"
                                               << "Врезные"
                                               << "Диаметр" << variant1;
    QTest::newRow("inserted diameter, chord picked") << 1 << 3 << "Схема установки=Хорда"
                                                     << "Врезные"
                                                     << "Хорда" << variant2;
    QTest::newRow("inserted diameter, U-bend picked") << 1 << 3 << "Схема установки=U-колено"
                                                      << "Врезные"
                                                      << "U-колено" << variant3;
    QTest::newRow("inserted U-bend as read") << 1 << 5 << ""
                                             << "Врезные"
                                             << "U-колено" << variant3;
    // The empty scheme is accepted with either type and is not corrected. Picked by hand it shows
    // the rows of variant 0 even for inserted sensors, unlike an empty scheme that arrives by a
    // read, which leaves the rows as they were.
    QTest::newRow("inserted diameter, empty picked") << 1 << 3 << "Схема установки=пусто"
                                                     << "Врезные"
                                                     << "пусто" << variant0;
    QTest::newRow("clamp-on Z, empty picked") << 0 << 1 << "Схема установки=пусто"
                                              << "Накладные"
                                              << "пусто" << variant0;
    // A read of "пусто" rebuilds nothing; the picks then meet it.
    QTest::newRow("inserted empty, clamp-on picked") << 1 << 0 << "Тип датчиков=Накладные"
                                                     << "Накладные"
                                                     << "пусто" << variant0;
    QTest::newRow("inserted empty, Z picked") << 1 << 0 << "Схема установки=Z-схема"
                                              << "Врезные"
                                              << "Диаметр" << variant1;
}

// A pick rebuilds the panel with the pairing corrections and reads nothing.
void TestParameters::pairing() {
    QFETCH(int, sensor);
    QFETCH(int, scheme);
    QFETCH(QString, pick);
    QFETCH(QString, type_shown);
    QFETCH(QString, scheme_shown);
    QFETCH(QStringList, fields);
    Tab t;
    // Set before opening, so the entry read puts this pair on the screen and the pick starts from
    // it.
    t.f.sim->set(400097, uint16_t(sensor));
    t.f.sim->set(400098, uint16_t(scheme));
    QVERIFY(t.open(1));
    if (!pick.isEmpty()) t.type_all({pick});
    // Delivers events that the pick may have posted. A read started that way would then show in
    // the log or in the busy state checked below.
    QCoreApplication::processEvents();
    QCOMPARE(shown(t.panel(), "Тип датчиков"), type_shown);
    QCOMPARE(shown(t.panel(), "Схема установки"), scheme_shown);
    QCOMPARE(labels(t.panel(), main_frame), fields);
    QVERIFY(t.f.sim->log().empty());
    QVERIFY(!t.tab->form().busy());
}

void TestParameters::main_write_data() {
    QTest::addColumn<int>("channel");
    QTest::addColumn<QStringList>("registers");  // set before entering
    QTest::addColumn<QStringList>("typed");
    // A 16-bit register is listed with its value, a two-register real by address alone. The values
    // of some reals are compared separately in the test body.
    QTest::addColumn<QStringList>("sent");
    // The write has its own order: 449281, the axial base, goes before 449279, the device base,
    // while a read takes them the other way round.
    QTest::newRow("variant 3, channel 1")
        << 1 << QStringList{"400097=1", "400098=5"} << QStringList{"D внутренний, мм=309.5"}
        << QStringList{"400097=1", "400098=5", "449277", "449281", "449279", "449285"};
    QTest::newRow("variant 2, channel 2")
        << 2 << QStringList{"400129=1", "400130=4"} << QStringList{}
        << QStringList{"400129=1", "400130=4", "449361", "449367", "449363", "449371", "449375"};
    // The phase velocity register is read for variant 1 but not written, because the write is
    // limited to the fields on screen. The list ends with roughness, 449575, which is 449287 + 3 *
    // 96.
    QTest::newRow("variant 1, channel 4")
        << 4 << QStringList{"400193=1", "400194=3"} << QStringList{}
        << QStringList{"400193=1", "400194=3", "449553", "449559", "449561",
                       "449555",   "449563",   "449567", "449573", "449575"};
    // The last wall material, "Другой", is sent as 14. The coating register starts at 3, so the 0
    // sent for "Нет" proves that the pick, not the value read, decides what is written.
    QTest::newRow("variant 0, Другой and Нет")
        << 1 << QStringList{"400100=3"}
        << QStringList{"Материал стенки=Другой", "Материал покрытия=Нет", "L окружности, мм=1021.5"}
        << QStringList{"400097=0", "400098=1", "449265", "449271", "449273", "400099=14", "449267",
                       "400100=0", "449269",   "449275", "449285", "449287", "449291"};
    QTest::newRow("V picked, channel 3")
        << 3 << QStringList{} << QStringList{"Схема установки=V-схема"}
        << QStringList{"400161=0", "400162=2", "449457", "449463", "449465", "400163=0", "449459",
                       "400164=0", "449461",   "449467", "449477", "449479", "449483"};
    // Type 1 goes out together with scheme 0, followed by the eleven fields of variant 0, since
    // those are the rows that the pick has put on the screen.
    QTest::newRow("empty picked with inserted")
        << 1 << QStringList{"400097=1", "400098=3"} << QStringList{"Схема установки=пусто"}
        << QStringList{"400097=1", "400098=0", "449265", "449271", "449273", "400099=0", "449267",
                       "400100=0", "449269",   "449275", "449285", "449287", "449291"};
}

void TestParameters::main_write() {
    QFETCH(int, channel);
    QFETCH(QStringList, registers);
    QFETCH(QStringList, typed);
    QFETCH(QStringList, sent);
    Tab t;
    // The registers must be in place before the tab opens: the entry read then selects the variant
    // whose fields are typed into and written.
    set_registers(*t.f.sim, registers);
    QVERIFY(t.open(channel));
    t.type_all(typed);
    // A pick may show fields the read did not take.
    enter_shown(t.panel());
    QVERIFY(t.press(main_frame, "Записать"));
    QCOMPARE(writes_of(*t.f.sim), sent);
    // A write ends without reading the registers back; what is on the screen stays as typed.
    QVERIFY(reads_of(*t.f.sim).isEmpty());
    QVERIFY(dialogs::take_shown().empty());
    QCOMPARE(dialogs::last_note(), QStringLiteral("Записано"));
    // The addresses checked are those of channel 1, which holds because the rows typing these two
    // labels use channel 1. Both 309.5 and 1021.5 are exact in single precision, so no rounding
    // enters the comparison.
    for (const QString &pair : typed) {
        const auto parts = pair.split(u'=');
        if (parts[0] == "D внутренний, мм") QCOMPARE(t.f.sim->get_float(449277), 309.5f);
        if (parts[0] == "L окружности, мм") QCOMPARE(t.f.sim->get_float(449265), 1021.5f);
    }
    // Twice: the same sequence again, the screen unchanged.
    const QStringList before = labels(t.panel(), main_frame);
    // Clearing between the two presses keeps the first write out of the second comparison.
    t.f.sim->clear_log();
    QVERIFY(t.press(main_frame, "Записать"));
    QCOMPARE(writes_of(*t.f.sim), sent);
    QCOMPARE(labels(t.panel(), main_frame), before);
}

// The instrument reports "пусто" after a chord was shown: the frame keeps
// the chord's fields and values, and the write sends 0 with those fields.
void TestParameters::empty_scheme_read_keeps_the_variant() {
    Tab t;
    t.f.sim->set(400097, 1);
    t.f.sim->set(400098, 4);
    // 449279 is the device base of channel 1. The value 251.25 marks what the first read showed.
    t.f.sim->set_float(449279, 251.25f);
    QVERIFY(t.open(1));
    QCOMPARE(labels(t.panel(), main_frame), variant2);
    t.f.sim->set(400098, 0);
    // A second value in the same register reveals a read that goes on past the empty scheme: the
    // field would then change from 251.25 to 999.00.
    t.f.sim->set_float(449279, 999.0f);
    QVERIFY(t.press(processing_frame, "Прочитать"));
    QCOMPARE(reads_of(*t.f.sim), (QList<int>{400097, 400098}));
    QCOMPARE(shown(t.panel(), "Схема установки"), QStringLiteral("пусто"));
    QCOMPARE(labels(t.panel(), main_frame), variant2);
    QCOMPARE(shown(t.panel(), "База прибора, мм"), QStringLiteral("251.25"));
    t.f.sim->clear_log();
    QVERIFY(t.press(main_frame, "Записать"));
    // The rows kept on screen decide the fields sent, so the five registers of the chord follow
    // scheme 0, in contrast to the empty scheme picked by hand, which sends those of variant 0.
    QCOMPARE(writes_of(*t.f.sim), (QStringList{"400097=1", "400098=0", "449265", "449271", "449267",
                                               "449275", "449279"}));
}

void TestParameters::processing_write_data() {
    QTest::addColumn<int>("channel");
    QTest::addColumn<QStringList>("typed");
    QTest::addColumn<QStringList>("sent");
    // As read from the simulator: median 5, average 4, Kdt 20, inertia 10, "+".
    QTest::newRow("channel 1 as read")
        << 1 << QStringList{}
        << QStringList{"400101=5",  "416419=4",  "400245=0", "449331", "449335",
                       "400103=20", "416485=10", "449833",   "449841", "449333",
                       "449849",    "449857",    "400106=1"};
    // Values at the edges of 16 bits: 65535 is the largest unsigned one and 32768 is just past the
    // signed range, and both must go out unchanged. A leading plus is accepted, so +7 is sent as
    // 7, and the sign "-" is sent as 0.
    QTest::newRow("channel 3, typed")
        << 3
        << QStringList{"Медиана=65535",      "Среднее=65535",        "Тип фильтрации=Фильтр 2 пор.",
                       "Порог Kdt, %=32768", "Время инерции, с.=+7", "Знак потока=-",
                       "Коэф. уср. dt=0.25"}
        << QStringList{"400165=65535", "416451=65535", "400247=2", "449523", "449527",
                       "400167=32768", "416487=7",     "449837",   "449845", "449525",
                       "449853",       "449861",       "400170=0"};
}

void TestParameters::processing_write() {
    QFETCH(int, channel);
    QFETCH(QStringList, typed);
    QFETCH(QStringList, sent);
    Tab t;
    QVERIFY(t.open(channel));
    t.type_all(typed);
    QVERIFY(t.press(processing_frame, "Записать"));
    QCOMPARE(writes_of(*t.f.sim), sent);
    QVERIFY(dialogs::take_shown().empty());
    QCOMPARE(dialogs::last_note(), QStringLiteral("Записано"));
    // 449527 is the dt coefficient of channel 3, 449335 + 2 * 96. The value is compared here
    // because the list of writes gives just the address of a real.
    if (channel == 3) QCOMPARE(t.f.sim->get_float(449527), 0.25f);
}

void TestParameters::shown_texts_data() {
    QTest::addColumn<int>("address");
    QTest::addColumn<double>("value");  // a real for two-register values
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("text");
    // These rows fix the number of decimals per field and show rounding, not truncation: 1234.567
    // becomes 1234.57, and 1.23456 becomes 1.2346.
    QTest::newRow("L two decimals") << 449265 << 1234.567 << "L окружности, мм"
                                    << "1234.57";
    QTest::newRow("coating thickness") << 449269 << 0.5 << "Толщина покрытия, мм"
                                       << "0.50";
    QTest::newRow("viscosity four") << 449285 << 1.23456 << "Вязкость, сСт"
                                    << "1.2346";
    QTest::newRow("roughness five") << 449287 << 0.123456 << "Шероховатость, мм"
                                    << "0.12346";
    QTest::newRow("phase velocity five") << 449291 << 2.5 << "Фазовая скорость"
                                         << "2.50000";
    QTest::newRow("time coefficient three") << 449331 << -1.5 << "Коэф. уср. врем. пр."
                                            << "-1.500";
    QTest::newRow("max velocity four") << 449333 << 10.5 << "Макс скорость потока, м/с"
                                       << "10.5000";
    QTest::newRow("dt coefficient three") << 449335 << 0.125 << "Коэф. уср. dt"
                                          << "0.125";
    QTest::newRow("acceleration") << 449833 << 0.75 << "Ускорение, м/с2"
                                  << "0.750";
    QTest::newRow("cut-off") << 449841 << 0.01 << "Отсечка, м3/ч"
                             << "0.010";
    QTest::newRow("lower setting") << 449849 << 1.0 << "Нижняя установка, м3/ч"
                                   << "1.000";
    QTest::newRow("upper setting") << 449857 << 500.0 << "Верхняя установка, м3/ч"
                                   << "500.000";
    QTest::newRow("median 65535") << 400101 << 65535.0 << "Медиана"
                                  << "65535";
    QTest::newRow("average") << 416419 << 7.0 << "Среднее"
                             << "7";
    QTest::newRow("Kdt") << 400103 << 20.0 << "Порог Kdt, %"
                         << "20";
    QTest::newRow("inertia") << 416485 << 10.0 << "Время инерции, с."
                             << "10";
    // In the rows for combo boxes the register is an index into the list. The last valid one
    // selects the last text, and one more leaves the text as it was: 14 gives "Другой", while 15
    // keeps the initial "Ст. углер.".
    QTest::newRow("wall 14") << 400099 << 14.0 << "Материал стенки"
                             << "Другой";
    QTest::newRow("wall 15 keeps") << 400099 << 15.0 << "Материал стенки"
                                   << "Ст. углер.";
    QTest::newRow("coating 11") << 400100 << 11.0 << "Материал покрытия"
                                << "Другое";
    QTest::newRow("coating 12 keeps") << 400100 << 12.0 << "Материал покрытия"
                                      << "Нет";
    QTest::newRow("filter 2") << 400245 << 2.0 << "Тип фильтрации"
                              << "Фильтр 2 пор.";
    QTest::newRow("filter 3 keeps") << 400245 << 3.0 << "Тип фильтрации"
                                    << "Среднее";
    QTest::newRow("sign 1") << 400106 << 1.0 << "Знак потока"
                            << "+";
    QTest::newRow("sign 2 keeps") << 400106 << 2.0 << "Знак потока"
                                  << "-";
}

void TestParameters::shown_texts() {
    QFETCH(int, address);
    QFETCH(double, value);
    QFETCH(QString, label);
    QFETCH(QString, text);
    Tab t;
    // Set before entering, so the read on entry is the one that formats it. The rows use addresses
    // of channel 1, the sub-tab that is current in a new window.
    set_register(*t.f.sim, address, value);
    QVERIFY(t.enter());
    QCOMPARE(shown(t.panel(), label), text);
}

void TestParameters::sub_tabs_follow_the_channel_count_data() {
    QTest::addColumn<int>("selected");
    QTest::addColumn<int>("count");  // number_channel
    QTest::addColumn<bool>(
        "device_kind");             // the fan-out of a device-kind change, else a tab change
    QTest::addColumn<int>("read");  // the channel whose type register comes first
    QTest::addColumn<QList<bool>>("visible");
    // When the selected channel exceeds the count, the last remaining one takes over: 3 selected
    // with 2 channels ends at channel 2, so the read starts at 400129.
    QTest::newRow("channel 3 selected, 2 channels, device kind")
        << 3 << 2 << true << 400129 << QList<bool>{true, true, false, false};
    QTest::newRow("channel 3 selected, 2 channels, tab change")
        << 3 << 2 << false << 400129 << QList<bool>{true, true, false, false};
    QTest::newRow("channel 4 selected, 1 channel")
        << 4 << 1 << true << 400097 << QList<bool>{true, false, false, false};
    QTest::newRow("channel 4 selected, 3 channels")
        << 4 << 3 << false << 400161 << QList<bool>{true, true, true, false};
    QTest::newRow("channel 2 selected, 2 channels")
        << 2 << 2 << true << 400129 << QList<bool>{true, true, false, false};
    QTest::newRow("channel 3 selected, 4 channels")
        << 3 << 4 << false << 400161 << QList<bool>{true, true, true, true};
    // A count of -1 stands for a failed query and must hide nothing: four sub-tabs stay visible
    // and channel 3 stays selected.
    QTest::newRow("channel 3 selected, failed count")
        << 3 << -1 << true << 400161 << QList<bool>{true, true, true, true};
}

// One read of the channel selected in the end, none of channels passed.
void TestParameters::sub_tabs_follow_the_channel_count() {
    QFETCH(int, selected);
    QFETCH(int, count);
    QFETCH(bool, device_kind);
    QFETCH(int, read);
    QFETCH(QList<bool>, visible);
    Tab t;
    QVERIFY(t.enter());
    QVERIFY(t.select_channel(selected));
    t.f.sim->clear_log();
    // The count is set directly, after the earlier reads are done. The branch that follows
    // supplies the event on which the tab has to take it into account.
    config::number_channel = count;
    if (device_kind) {
        t.f.window->settings_tab->textvariable_configuration_device.set(
            QStringLiteral("Многоканальный"));
    } else {
        t.f.select_tab(0);
        t.f.select_tab(7);
    }
    QVERIFY(t.idle());
    for (int c = 1; c <= 4; ++c)
        QCOMPARE(t.tab->notebook_parameters->isTabVisible(c - 1), visible[c - 1]);
    const QList<int> reads = reads_of(*t.f.sim);
    // 26 requests are one full clamp-on read. If hiding tabs one by one made a passed channel
    // start its own read, the total would be larger or the first address would differ.
    QCOMPARE(reads.size(), 26);
    QCOMPARE(reads.first(), read);
    QCOMPARE(reads.count(read), 1);
    // The flow sign lies 9 above the type register of the same channel, for example 400129 + 9 =
    // 400138.
    QCOMPARE(reads.last(), read + 9);  // the flow sign closes the read
    // Turns the type register back into a channel number: (400129 - 400097) / 32 + 1 = 2.
    const int channel = (read - 400097) / 32 + 1;
    QCOMPARE(t.tab->notebook_parameters->channel(), channel);
    QCOMPARE(t.panel()->parentWidget(), t.tab->notebook_parameters->widget(channel - 1));
    // The sub-tab index and the index of the main notebook are separate. The first must follow the
    // channel, while config::tab_num stays at 7 through the sub-tab changes.
    QCOMPARE(t.tab->tab_id, channel);
    QCOMPARE(config::tab_num.load(), 7);
}

void TestParameters::typed_text_survives_a_rebuild_not_a_read() {
    Tab t;
    // A distinct circumference for channel 2 tells its read value apart from the text typed on
    // channel 1.
    t.f.sim->set_float(449361, 2222.5f);
    QVERIFY(t.open(1));
    // The typed text must come back as 777.5 and not as 777.50: a rebuild carries the text over
    // without formatting it again.
    t.type_all({"L окружности, мм=777.5", "Схема установки=V-схема"});
    QCOMPARE(shown(t.panel(), "L окружности, мм"), QStringLiteral("777.5"));
    t.type_all({"Тип датчиков=Врезные"});
    QCOMPARE(labels(t.panel(), main_frame), variant1);
    QCOMPARE(shown(t.panel(), "L окружности, мм"), QStringLiteral("777.5"));
    QVERIFY(t.f.sim->log().empty());
    QVERIFY(t.select_channel(2));
    QCOMPARE(shown(t.panel(), "L окружности, мм"), QStringLiteral("2222.50"));
    // Channel 1 was left with inserted sensors, so clamp-on and Z here prove that the read of
    // channel 2 replaced the picks as well as the numbers.
    QCOMPARE(shown(t.panel(), "Тип датчиков"), QStringLiteral("Накладные"));
    QCOMPARE(shown(t.panel(), "Схема установки"), QStringLiteral("Z-схема"));
    // The log was cleared on opening and the picks sent nothing, so the addresses here come from
    // the sub-tab change. None may be the type or the circumference of channel 1.
    for (int address : reads_of(*t.f.sim)) QVERIFY(address != 400097 && address != 449265);
}

// Channel 1's read is slow; choosing "Канал 2" during it ends it, and none
// of its later values nor its panel rebuild follows.
void TestParameters::replaced_read_drops_its_results() {
    Tab t;
    t.f.sim->set_float(449265, 111.0f);
    t.f.sim->set_float(449361, 222.0f);
    // The flow signs differ on purpose: "+" at the end can come from channel 2 but not from a late
    // answer of channel 1.
    t.f.sim->set(400106, 0);
    t.f.sim->set(400138, 1);
    // At 60 ms per answer a read of 26 registers takes over 1.5 seconds, which leaves time to
    // change the sub-tab in the middle of it.
    t.f.sim->set_delay_ms(60);
    // Tab::enter would wait for the read to end, so the tab is selected without waiting.
    t.f.select_tab(7);
    // 449271 is the fourth register of the read, after the circumference. Channel 1 has thus got
    // past its pair and into the main values when it is replaced.
    QVERIFY(QTest::qWaitFor([&] { return reads_of(*t.f.sim).contains(449271); }, 10000));
    t.tab->notebook_parameters->setCurrentIndex(1);
    QVERIFY(t.idle());
    const QList<int> reads = reads_of(*t.f.sim);
    QVERIFY(!reads.contains(400106));  // channel 1's read ended early
    QCOMPARE(reads.count(400129), 1);
    QCOMPARE(t.panel()->parentWidget(), t.tab->notebook_parameters->widget(1));
    QCOMPARE(shown(t.panel(), "L окружности, мм"), QStringLiteral("222.00"));
    QCOMPARE(shown(t.panel(), "Знак потока"), QStringLiteral("+"));
    // Nothing of channel 1 arrives late.
    QTest::qWait(200);
    QCOMPARE(t.panel()->parentWidget(), t.tab->notebook_parameters->widget(1));
    QCOMPARE(shown(t.panel(), "L окружности, мм"), QStringLiteral("222.00"));
}

void TestParameters::bad_field_sends_nothing_data() {
    QTest::addColumn<QStringList>("registers");
    QTest::addColumn<QString>("frame");
    QTest::addColumn<QStringList>("typed");
    QTest::addColumn<QString>("named");
    // The named column is the row label that the error box has to mention, so the user can find
    // the field. An empty text is refused as a real number and is not taken as zero.
    QTest::newRow("wall thickness empty, variant 1")
        << QStringList{"400097=1", "400098=3"} << main_frame << QStringList{"Толщина стенки, мм="}
        << "Толщина стенки, мм";
    QTest::newRow("viscosity with a comma")
        << QStringList{} << main_frame << QStringList{"Вязкость, сСт=1,5"} << "Вязкость, сСт";
    QTest::newRow("phase velocity letters")
        << QStringList{} << main_frame << QStringList{"Фазовая скорость=abc"} << "Фазовая скорость";
    QTest::newRow("Kdt 12.5") << QStringList{} << processing_frame
                              << QStringList{"Порог Kdt, %=12.5"} << "Порог Kdt, %";
    QTest::newRow("median 70000") << QStringList{} << processing_frame
                                  << QStringList{"Медиана=70000"} << "Медиана";
    // Read back unsigned, -1 would show as 65535.
    QTest::newRow("median -1") << QStringList{} << processing_frame << QStringList{"Медиана=-1"}
                               << "Медиана";
    // Fields for 16-bit registers take whole numbers in integer notation. 5.0 is refused although
    // its value is whole.
    QTest::newRow("average 5.0") << QStringList{} << processing_frame << QStringList{"Среднее=5.0"}
                                 << "Среднее";
    QTest::newRow("inertia below 16 bits")
        << QStringList{} << processing_frame << QStringList{"Время инерции, с.=-32769"}
        << "Время инерции, с.";
    QTest::newRow("cut-off error left by a read")
        << QStringList{} << processing_frame << QStringList{"Отсечка, м3/ч=error"}
        << "Отсечка, м3/ч";
    // 1e39 is a valid double but lies beyond the largest single-precision value, about 3.4e38,
    // which the two registers can hold.
    QTest::newRow("upper setting beyond a single")
        << QStringList{} << processing_frame << QStringList{"Верхняя установка, м3/ч=1e39"}
        << "Верхняя установка, м3/ч";
}

void TestParameters::bad_field_sends_nothing() {
    QFETCH(QStringList, registers);
    // This name hides the helper function frame() within the test body; the lookup by title still
    // happens inside Tab::press.
    QFETCH(QString, frame);
    QFETCH(QStringList, typed);
    QFETCH(QString, named);
    Tab t;
    set_registers(*t.f.sim, registers);
    QVERIFY(t.open(1));
    t.type_all(typed);
    // Empties the record of dialogs, so the single box expected at the end comes from the write.
    dialogs::take_shown();
    QVERIFY(t.press(frame, "Записать"));
    // The fields are checked before the first one is sent. The upper setting comes twelfth in the
    // write order, and still none of the eleven registers before it may go out.
    QVERIFY(t.f.sim->log().empty());
    one_box(QStringLiteral("Ошибка"), named);
}

void TestParameters::silent_register_ends_the_write_data() {
    QTest::addColumn<QString>("frame");
    QTest::addColumn<int>("silent");
    QTest::addColumn<QStringList>("sent");
    QTest::addColumn<QString>("named");
    // The list ends with the silent register itself: its request is logged once, with no repeat,
    // and nothing after it is sent. The registers before it have already been written and are not
    // taken back.
    QTest::newRow("outer diameter")
        << main_frame << 449271 << QStringList{"400097=0", "400098=1", "449265", "449271"}
        << "D наружный, мм";
    QTest::newRow("dt coefficient")
        << processing_frame << 449335
        << QStringList{"400101=5", "416419=4", "400245=0", "449331", "449335"} << "Коэф. уср. dt";
}

void TestParameters::silent_register_ends_the_write() {
    QFETCH(QString, frame);
    QFETCH(int, silent);
    QFETCH(QStringList, sent);
    QFETCH(QString, named);
    Tab t;
    QVERIFY(t.open(1));
    // The fault is set after opening, so the entry read succeeds and the fields hold values that
    // pass the check before the write.
    t.f.sim->inject_at(silent, sim::Fault::Silence, -1);
    QVERIFY(t.press(frame, "Записать"));
    QCOMPARE(writes_of(*t.f.sim), sent);
    // The title differs from that of a bad field, "Ошибка": here the write had started and the
    // instrument did not answer.
    one_box(QStringLiteral("Ошибка записи"), named);
    // The buttons must come back after a failed write, or the user could not try again.
    QVERIFY(button(t.panel(), frame, "Записать")->isEnabled());
}

// A silent instrument: entering starts the read and returns at once, the
// window goes on, the buttons wait; every entry ends as "error", the combo
// boxes keep their texts and the panel is that of the pair on screen.
void TestParameters::window_answers_during_a_silent_read() {
    Tab t;
    // Set before the tab is entered, so even the first register of the read stays unanswered.
    t.f.sim->inject(sim::Fault::Silence, -1);
    // The counter shows whether the event loop runs during the read. A 20 ms timer could fire 250
    // times in 5 seconds; the test asks for 100, which leaves room for a slow machine but not for
    // a blocked window.
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(20);
    QElapsedTimer clock;
    clock.start();
    // The index is set directly so that the clock measures the change alone. The limit of 200 ms
    // is shorter than a single 0.3 s wait for an answer, so even one blocking read would exceed
    // it.
    t.f.window->notebook->setCurrentIndex(7);
    QVERIFY(clock.elapsed() < 200);
    QVERIFY(t.tab->form().busy());
    QVERIFY(!button(t.panel(), main_frame, "Записать")->isEnabled());
    QVERIFY(!button(t.panel(), processing_frame, "Прочитать")->isEnabled());
    QVERIFY(t.idle());
    QVERIFY(clock.elapsed() > 5000);  // 26 reads of 0.3 s each
    QVERIFY(ticks >= 100);
    // After the first, each read waits for the line's re-synchronisation,
    // which a silent instrument never answers: probes, no further reads.
    QCOMPARE(reads_of(*t.f.sim).size(), 1);
    const auto log = t.f.sim->log();
    QVERIFY(log.size() > 1);
    // Entry 0 is the one read that was sent, so the check starts at entry 1.
    for (size_t i = 1; i < log.size(); ++i) QCOMPARE(log[i].function, uint8_t(17));
    QCOMPARE(labels(t.panel(), main_frame), variant0);
    // The search also returns entries hidden within the panel, and those are skipped. isVisibleTo
    // judges visibility relative to the panel, so the result does not depend on the window being
    // shown.
    for (QLineEdit *e : t.panel()->findChildren<QLineEdit *>())
        if (e->isVisibleTo(t.panel())) QCOMPARE(e->text(), QStringLiteral("error"));
    // A combo box has no text for a failed read, so it keeps its earlier choice, here the initial
    // one.
    QCOMPARE(shown(t.panel(), "Тип датчиков"), QStringLiteral("Накладные"));
    QCOMPARE(shown(t.panel(), "Материал стенки"), QStringLiteral("Ст. углер."));
    QCOMPARE(shown(t.panel(), "Знак потока"), QStringLiteral("-"));
    // The read has failed throughout, yet the buttons are released and no box appears; the failure
    // is shown by the entries alone.
    QVERIFY(button(t.panel(), main_frame, "Записать")->isEnabled());
    QVERIFY(dialogs::take_shown().empty());
}

// Supplies main() with an application object and runs the class. The class is declared in a source
// file, so the moc output has to be included after it for Q_OBJECT to link.
QTEST_MAIN(TestParameters)
#include "tst_parameters.moc"
