// The archives tab driven offscreen against the simulator, through the real
// link library: what goes on the line, what the table and labels show,
// which boxes come up, and what the saved file holds.
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "cp1251_oracle.h"
#include "engine/dialogs.h"
#include "line/access.h"
#include "line/config.h"
#include "simulator.h"
#include "tabs/archives/archive_model.h"
#include "tabs/archives/archives.h"

namespace {

// Seconds since 1970 in UTC: 19389 whole days plus 36000 s gives 10:00 on 1 February 2023. The
// texts expected on screen and in files show this same hour, so no local time-zone shift may enter
// the conversion.
constexpr uint32_t t_1000 = 1675245600;  // 01/02/23 10:00:00
constexpr uint32_t t_1100 = 1675249200;  // 01/02/23 11:00:00

sim::Options quiet() {
    sim::Options o;
    o.ticking = false;
    return o;
}

// An unreadable file comes back as a marker text rather than an empty array, so a comparison
// cannot mistake a file that was never written for an empty one.
QByteArray read_all(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// What the user types into a panel.
struct Typed {
    // A null string means the user leaves that field alone, while an empty one would clear it;
    // type() tests isNull() for that. A choice of -1 likewise leaves the combo box as it is.
    QString from, to, period, first, count;
    int choice = -1;
};
// Without a period the member is a null QString, not an empty one, so the period field keeps what
// the panel already shows.
Typed dates(const char *from, const char *to, const char *period = nullptr) {
    return {from, to, period ? QString::fromUtf8(period) : QString(), {}, {}, -1};
}
Typed records(const char *first, const char *count, int choice = -1) {
    return {{}, {}, {}, first, count, choice};
}

}  // namespace

// QFETCH and addColumn carry their values as QVariant, which needs both types registered as
// metatypes. The macro has to stand at global scope, hence its place after the unnamed namespace.
Q_DECLARE_METATYPE(SubTab)
Q_DECLARE_METATYPE(Typed)

class TestArchives : public QObject {
    Q_OBJECT

private slots:
    // One library, one simulator and one open port serve the whole run, so the tests share the
    // instrument's state. A failed QVERIFY here makes Qt Test skip the tests rather than run them
    // without a line.
    void initTestCase() {
        std::string why;
        QVERIFY2(config::load_library(config::so_file, why), why.c_str());
        QVERIFY(sim_.start());
        QCOMPARE(config::c_program.build_server(1, sim_.port().c_str(), 115200, 'N', 0, 300000, 0,
                                                50000),
                 0);
        // Opened as the connection tab would have.
        config::return_code = 0;
    }
    // The port is closed while the simulator at its other end still runs, and the return code goes
    // back to "not connected" before that.
    void cleanupTestCase() {
        config::return_code = -1;
        config::c_program.close_connection();
        sim_.stop();
    }
    // Puts the shared globals and the simulator's faults, delay and log back before each test or
    // data row. Archive records are not touched, so those set by an earlier test remain and a test
    // has to set or remove the ones its result depends on.
    void init() {
        // A read goes on only while tab_num stays 3; leaving_the_tab() changes it to stop one.
        config::tab_num = 3;
        // This counts attempts, not repeats: with 1 an unanswered request is sent once, with 2 it
        // appears twice in the log, as request_failing_every_attempt() expects.
        config::number_of_retries = 1;
        config::device_num = 1;
        sim_.clear_faults();
        sim_.set_delay_ms(0);
        sim_.clear_log();
        answer_ = true;
        save_path_.clear();
        // Both lambdas look at the members when a box comes up, not now, so a test can change
        // answer_ or save_path_ at any point before the click.
        dialogs::set_answerer([this](const dialogs::Shown &) { return answer_; });
        dialogs::set_save_answerer([this](const QString &suffix, const QStringList &filters) {
            save_dialog_ = {suffix, filters};
            return save_path_;
        });
        // A fresh tab per test gives empty tables, default field texts and the "Пусто..." label
        // that several tests compare with. It is built after the log was cleared, so anything it
        // sent on construction would be counted too.
        tab_ = std::make_unique<Tab4>();
        tab_->show();
    }
    // The tab goes first, while the answerers are still in place; a box raised during its
    // destruction would otherwise have nobody to answer it.
    void cleanup() {
        tab_.reset();
        dialogs::set_answerer({});
        dialogs::set_save_answerer({});
    }

    void requests_data();
    void requests();
    void refused_data();
    void refused();
    void refused_read_keeps_the_rows();
    void rows_numbered_and_absent_rows_not_exported();
    void progress_texts();
    void cancel_during_request();
    void request_failing_every_attempt();
    void leaving_the_tab();
    void other_sub_tab_cancels_the_read();
    void saves_data();
    void saves();
    void overwrite_and_failed_save();
    void save_during_a_read_does_not_wait_for_the_line();
    void saves_to_the_database();
    void panels_share_fields();
    void last_record_and_period();
    void cleaning_data();
    void cleaning();

private:
    // Gives the panel of the sub-tab selected at the moment of the call. After select() the same
    // expression means other widgets, so a test must not expect it to stay with the panel it
    // started on.
    const Tab4::Panel &panel() const { return tab_->panel(); }
    // Relies on the SubTab values being the page indexes of the notebook, in the same order.
    void select(SubTab t) { tab_->archive_notebook->setCurrentIndex(int(t)); }
    void type(const Typed &in) {
        if (!in.from.isNull()) panel().from->setText(in.from);
        if (!in.to.isNull()) panel().to->setText(in.to);
        if (!in.period.isNull()) panel().period->setText(in.period);
        if (!in.first.isNull()) panel().first->setText(in.first);
        if (!in.count.isNull()) panel().count->setText(in.count);
        if (in.choice >= 0) panel().choice->setCurrentIndex(in.choice);
    }
    // The read has ended and all it produced is on screen.
    bool idle() const {
        // Both conditions are needed. After "Отмена" the read button is enabled at once while the
        // request on the line is still running, and at a normal end the last rows may still be on
        // their way to the screen when the reading is over. The wait also runs the event loop that
        // delivers them.
        return QTest::qWaitFor([this] { return !tab_->reading() && panel().read->isEnabled(); },
                               20000);
    }
    // Filters the simulator's log down to archive reads, so other traffic of the link, such as the
    // function 17 exchange after an unanswered request, does not disturb the counts.
    std::vector<sim::Request> archive_requests() const {
        std::vector<sim::Request> out;
        for (const auto &r : sim_.log())
            if (r.function == 0x41) out.push_back(r);
        return out;
    }
    // Function-65 frames without their CRC, as hex.
    QStringList frames() const {
        QStringList out;
        // The last two bytes of a frame are its CRC and are cut off, which lets the expected texts
        // list just the fields. toHex() gives lower-case digits, so those texts must be lower case
        // too.
        for (const auto &r : archive_requests())
            out << QByteArray(reinterpret_cast<const char *>(r.frame.data()),
                              qsizetype(r.frame.size()) - 2)
                       .toHex();
        return out;
    }
    // A request is in the log as soon as it arrives, before the delayed answer goes out. Together
    // with set_delay_ms() this lets a test act while the n-th request is still waiting for its
    // reply.
    bool requests_reach(size_t n) const {
        return QTest::qWaitFor([&] { return archive_requests().size() >= n; }, 10000);
    }
    int rows() const { return panel().model->rowCount(); }
    // "Получить", and its job ended.
    void get() {
        // The click only starts the job. QTRY_VERIFY runs the event loop until the button is
        // enabled again, so the labels are up to date when this returns.
        panel().get->click();
        QTRY_VERIFY(panel().get->isEnabled());
    }
    QString cell(int row, int column) const {
        return panel().model->index(row, column).data().toString();
    }
    // Saves through the button and waits for the file to be written.
    QString save_to(const QString &path) {
        // Has to be set before the click, because the save dialog is answered from this member. An
        // empty path stands for a cancelled dialog.
        save_path_ = path;
        panel().save->click();
        // The outcome of the wait is dropped on purpose: the button is enabled again after a
        // failed or cancelled save as well, and the callers judge by the file, the boxes and the
        // note.
        [[maybe_unused]] const bool done =
            QTest::qWaitFor([this] { return panel().save->isEnabled(); }, 30000);
        // The path as given, without the suffix the tab may add: for "modes" the file written is
        // "modes.csv".
        return path;
    }

    sim::Simulator sim_{quiet()};
    std::unique_ptr<Tab4> tab_;
    bool answer_ = true;
    QString save_path_;
    // Suffix and filters the last save dialog was opened with, for comparison after the save.
    std::pair<QString, QStringList> save_dialog_;
};

// Frames: address, 0x41, mode, archive hi, lo, count hi, lo, selector.
void TestArchives::requests_data() {
    // "count" is the number of frames as well as of table rows, since one frame asks for one
    // record. "first" and "last" pin down both ends of the range without listing up to 480 frames.
    QTest::addColumn<SubTab>("tab");
    QTest::addColumn<Typed>("typed");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("last");

    // In mode 01 the selector is second, minute, hour, day, month, year in plain binary: 00 00 04
    // 01 02 17 is 04:00:00 on 1 February 2023, 0x17 being 23. The end of the range is not read, so
    // 00:00 to 05:00 gives hours 0 to 4, five requests.
    QTest::newRow("hourly: 00:00 to 05:00")
        << SubTab::hourly << dates("01/02/23 00:00:00", "01/02/23 05:00:00") << 5
        << "01410100000001000000010217"
        << "01410100000001000004010217";
    // Adding a month to the 31st must stay on month ends: the first selector has day 0x1f in month
    // 1, the fourth day 0x1e in month 4, which is 30 April. 31 May is the excluded end.
    QTest::newRow("monthly: month ends from 31 January")
        << SubTab::monthly << dates("31/01/23 00:00:00", "31/05/23 00:00:00") << 4
        << "014101000200010000001f0117"
        << "014101000200010000001e0417";
    // Two days are 172800 s, and 172800 / 360 = 480 requests. The last one is one period before
    // the end: 0x17 hours and 0x36 minutes, 23:54:00 on 2 February.
    QTest::newRow("free period: two days at 360 s")
        << SubTab::free_period << dates("01/02/23 00:00:00", "03/02/23 00:00:00", "360") << 480
        << "01410100030001000000010217"
        << "01410100030001003617020217";
    QTest::newRow("daily temperature")
        << SubTab::daily_temperature << dates("01/02/23 00:00:00", "03/02/23 00:00:00") << 2
        << "01410100050001000000010217"
        << "01410100050001000000020217";
    // In mode 00 the selector is a 16-bit record number. Starting at 10, fifty records end at 59,
    // which is 0x3b.
    QTest::newRow("failure: records 10 to 59")
        << SubTab::failure << records("10", "50") << 50 << "014100000f0001000a"
        << "014100000f0001003b";
    // The choice index is counted from 0, so 3 is doser №4 and goes out as archive 9; doser №1 is
    // archive 6 in the tests below. Record 511 is 0x01ff, and 511 + 1 = 512 is still accepted.
    QTest::newRow("doser №4: record 511")
        << SubTab::doser << records("511", "1", 3) << 1 << "0141000009000101ff"
        << "0141000009000101ff";
    // A negative first record is not refused. It goes out as its 16-bit pattern, so -1 becomes
    // ffff and the next record is 0000.
    QTest::newRow("discrete output: negative first record")
        << SubTab::abnormal << records("-1", "2", 4) << 2 << "014100000e0001ffff"
        << "014100000e00010000";
    // Nothing is sent, yet the read ends normally with zero rows and the usual closing text rather
    // than an error box.
    QTest::newRow("mode change: count 0")
        << SubTab::mode_change << records("5", "0") << 0 << QString() << QString();
}

void TestArchives::requests() {
    QFETCH(SubTab, tab);
    QFETCH(Typed, typed);
    QFETCH(int, count);
    QFETCH(QString, first);
    QFETCH(QString, last);
    select(tab);
    type(typed);
    panel().read->click();
    QVERIFY(idle());
    const QStringList sent = frames();
    // QCOMPARE leaves the test on a mismatch, so first() and last() below are not reached with an
    // empty list when frames were expected.
    QCOMPARE(sent.size(), count);
    if (count > 0) {
        QCOMPARE(sent.first(), first);
        QCOMPARE(sent.last(), last);
    }
    QCOMPARE(rows(), count);  // absent records too get a row
    // The number of absent records is taken from the table instead of the test data, because it
    // depends on what the simulator holds. The check is that the closing text agrees with the
    // rows.
    int absent = 0;
    for (int r = 0; r < rows(); ++r)
        absent += cell(r, 1) == QStringLiteral("Архивная запись отсутствует") ? 1 : 0;
    QCOMPARE(panel().progress->text(),
             QStringLiteral("Чтение завершено: записей %1, из них отсутствуют %2")
                 .arg(count)
                 .arg(absent));
    QVERIFY(!panel().cancel->isEnabled());
    QVERIFY(dialogs::take_shown().empty());
}

void TestArchives::refused_data() {
    QTest::addColumn<SubTab>("tab");
    QTest::addColumn<Typed>("typed");
    QTest::addColumn<QString>("text");
    // The day needs both digits: "1/02/21" is refused although it could be read as a date. The row
    // after it refuses hour 24.
    QTest::newRow("From") << SubTab::hourly << dates("1/02/21 10:00:00", "01/02/21 10:00:00")
                          << "Дата 1 введена неверно";
    QTest::newRow("To") << SubTab::daily << dates("01/02/21 10:00:00", "01/02/21 24:00:00")
                        << "Дата 2 введена неверно";
    QTest::newRow("To before From")
        << SubTab::hourly_temperature << dates("01/02/23 10:00:00", "01/02/23 09:00:00")
        << "Дата 'До' меньше даты 'От'";
    QTest::newRow("reading period")
        << SubTab::free_period << dates("01/02/23 00:00:00", "01/02/23 01:00:00", "10.5")
        << "Неверно введен интервал";
    // 172800 s at a period of 10 s would take 17280 requests, above the limit of 14440. The same
    // two days at 360 s pass in requests_data().
    QTest::newRow("more than 14440 requests")
        << SubTab::free_period << dates("01/02/23 00:00:00", "03/02/23 00:00:00", "10")
        << "Слишком большое время считывания";
    // First record plus count may reach 60, as in the accepted read of 10 + 50, but 61 is outside
    // the archive. For the doser the bound is 512, so 511 + 2 = 513 is refused.
    QTest::newRow("failure: 10 + 51") << SubTab::failure << records("10", "51")
                                      << "Запрашиваемые записи находятся за пределами архива";
    QTest::newRow("doser: 511 + 2") << SubTab::doser << records("511", "2")
                                    << "Запрашиваемые записи находятся за пределами архива";
    QTest::newRow("first record not whole")
        << SubTab::mode_change << records("1.5", "3") << "Неверно введен номер первой записи";
}

void TestArchives::refused() {
    QFETCH(SubTab, tab);
    QFETCH(Typed, typed);
    QFETCH(QString, text);
    select(tab);
    type(typed);
    panel().read->click();
    QVERIFY(idle());
    const auto shown = dialogs::take_shown();
    QCOMPARE(shown.size(), size_t(1));
    QCOMPARE(shown[0].kind, dialogs::Kind::Error);
    QCOMPARE(shown[0].title, QStringLiteral("Ошибка"));
    QCOMPARE(shown[0].text, text);
    // The input is checked before anything goes on the line, so a refusal costs no request and
    // leaves the progress label at its initial text.
    QVERIFY(archive_requests().empty());
    QVERIFY(!panel().cancel->isEnabled());
    QCOMPARE(panel().progress->text(), QStringLiteral("Пусто..."));
}

// Input refused before anything is sent leaves what was read before.
void TestArchives::refused_read_keeps_the_rows() {
    // Archive 16 holds the mode changes. All three records are set, so none of them can be absent
    // and drop out of the file counted below.
    for (int n = 40; n <= 42; ++n)
        sim_.set_archive_record(16, n, sim::ModeRecord{t_1000, 0}.bytes());
    select(SubTab::mode_change);
    type(records("40", "3"));
    panel().read->click();
    QVERIFY(idle());
    QCOMPARE(rows(), 3);
    // "4x" is not a number. The table and the export list must both survive the refusal, which is
    // why the rows are counted on screen and again in the saved file.
    type(records("4x", "3"));
    panel().read->click();
    QVERIFY(idle());
    QCOMPARE(dialogs::take_shown().size(), size_t(1));
    QCOMPARE(rows(), 3);
    QTemporaryDir dir;
    QFile file(save_to(dir.filePath(QStringLiteral("kept.csv"))));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll().count("\r\n"), 4);  // the heading and three rows
}

// Records 40 to 42, the middle one missing: rows 1 to 3 on screen, the
// missing one not in the file.
void TestArchives::rows_numbered_and_absent_rows_not_exported() {
    sim_.set_archive_record(16, 40, sim::ModeRecord{t_1000, 0}.bytes());
    sim_.remove_archive_record(16, 41);
    sim_.set_archive_record(16, 42, sim::ModeRecord{t_1100, 3}.bytes());
    select(SubTab::mode_change);
    type(records("40", "3"));
    panel().read->click();
    QVERIFY(idle());
    QCOMPARE(rows(), 3);
    // The first column is the position within this read, not the instrument's record number:
    // record 40 is row 1. The absent record still uses up number 2, so record 42 is row 3 on
    // screen and in the file.
    QCOMPARE(panel().model->row(0), (QStringList{"1", "01/02/23 10:00:00", "Работа"}));
    // An absent record shows the same text in all three columns.
    QCOMPARE(panel().model->row(1), QStringList(3, "Архивная запись отсутствует"));
    QCOMPARE(panel().model->row(2), (QStringList{"3", "01/02/23 11:00:00", "Тест"}));

    QTemporaryDir dir;
    // The name is given without a suffix; the tab adds the one it offered in the dialog, and the
    // note names the completed path.
    save_to(dir.filePath("modes"));
    QCOMPARE(save_dialog_.first, QStringLiteral(".csv"));
    QCOMPARE(save_dialog_.second, (QStringList{"Файлы CSV (*.csv)", "Все файлы (*)"}));
    // The file is compared byte for byte: Windows-1251 text, semicolons between fields and CRLF
    // after each line, the last one included.
    QCOMPARE(read_all(dir.filePath("modes.csv")), cp1251_of("№ записи;Время смены;Режим\r\n"
                                                            "1;01/02/23 10:00:00;Работа\r\n"
                                                            "3;01/02/23 11:00:00;Тест\r\n"));
    // Confirmed in the status line, with no box to close.
    QVERIFY(dialogs::take_shown().empty());
    QCOMPARE(dialogs::last_note(), QStringLiteral("Сохранено: ") + dir.filePath("modes.csv"));
}

void TestArchives::progress_texts() {
    sim_.set_delay_ms(250);  // requests further apart than the batching of rows
    select(SubTab::doser);
    type(records("0", "3"));
    QStringList seen;
    // The slot runs inside the insertion, so it catches the text as it stood when the row
    // appeared. That text counts the records finished before this one, cut to a whole percent:
    // 0/3, 1/3 and 2/3 give 0, 33 and 66.
    connect(panel().model, &QAbstractItemModel::rowsInserted, this,
            [&] { seen << panel().progress->text(); });
    panel().read->click();
    QVERIFY(idle());
    QCOMPARE(seen, (QStringList{"Чтение 0 %", "Чтение 33 %", "Чтение 66 %"}));
    QVERIFY2(panel().progress->text().startsWith(QStringLiteral("Чтение завершено: записей 3, ")),
             qPrintable(panel().progress->text()));
}

void TestArchives::cancel_during_request() {
    // Slow answers leave time to press the button while a request is out.
    sim_.set_delay_ms(200);
    select(SubTab::doser);
    type(records("0", "10"));
    panel().read->click();
    QVERIFY(!panel().read->isEnabled());
    QVERIFY(panel().cancel->isEnabled());
    QVERIFY(requests_reach(3));  // request 2 is on the line
    panel().cancel->click();
    // The buttons change at once on the click, although the reading itself ends later, with the
    // answer to the request already sent.
    QVERIFY(panel().read->isEnabled());
    QVERIFY(!panel().cancel->isEnabled());
    QVERIFY(QTest::qWaitFor([this] { return !tab_->reading(); }, 5000));
    // Delivers whatever the ended read had still queued for the table, so the counts below are
    // final.
    QCoreApplication::processEvents();
    QCOMPARE(archive_requests().size(), size_t(3));
    QCOMPARE(rows(), 3);  // the row of the request in progress is shown
    // The label belongs to record 2 of 10, the one in progress when the read was cancelled; it is
    // not moved on to 30 % or replaced by the closing text.
    QCOMPARE(panel().progress->text(), QStringLiteral("Чтение 20 %"));
}

void TestArchives::request_failing_every_attempt() {
    config::number_of_retries = 2;
    sim_.set_delay_ms(200);
    select(SubTab::failure);
    type(records("0", "3"));
    panel().read->click();
    QVERIFY(requests_reach(1));
    // The delay makes sure the first request is seen before the second leaves. The first one is
    // still answered, and a count of -1 keeps the silence up through both attempts at the second.
    sim_.inject(sim::Fault::Silence, -1);  // from the second request on
    QVERIFY(idle());
    sim_.clear_faults();
    // Record 1 is tried twice, as number_of_retries says, and then the read gives up: record 2 is
    // never asked for.
    QCOMPARE(frames(),
             (QStringList{"014100000f00010000", "014100000f00010001", "014100000f00010001"}));
    QCOMPARE(rows(), 1);
    const auto shown = dialogs::take_shown();
    QCOMPARE(shown.size(), size_t(1));
    QCOMPARE(shown[0].kind, dialogs::Kind::Error);
    QCOMPARE(shown[0].title, QStringLiteral("Ошибка"));
    QCOMPARE(shown[0].text, QStringLiteral("Ошибка чтения архива"));
    // One record of three was read; the failure leaves the percentage standing instead of the
    // closing text.
    QCOMPARE(panel().progress->text(), QStringLiteral("Чтение 33 %"));
}

void TestArchives::leaving_the_tab() {
    sim_.set_delay_ms(200);
    select(SubTab::abnormal);
    type(records("0", "10", 0));
    panel().read->click();
    QVERIFY(requests_reach(2));
    // Changing the global is all that happens on leaving. The read notices it, finishes the
    // request on the line and stops before the next one, without a box. It must stay changed until
    // idle() returns, or the read could carry on.
    config::tab_num = 4;
    QVERIFY(idle());
    QCOMPARE(archive_requests().size(), size_t(2));
    QCOMPARE(rows(), 2);
    config::tab_num = 3;
    QVERIFY(panel().read->isEnabled());
    QVERIFY(!panel().cancel->isEnabled());
    QVERIFY(dialogs::take_shown().empty());
}

// The read stops as on "Отмена"; nothing reaches the new panel, and its
// rows stay in its export list.
void TestArchives::other_sub_tab_cancels_the_read() {
    // Archive 6 is doser №1. Real records are needed because absent ones would not show up in the
    // export file.
    for (int n = 0; n < 10; ++n)
        sim_.set_archive_record(6, n, sim::DoseRecord{t_1000, t_1100, 0, 1.0f, 1.0f, 0}.bytes());
    sim_.set_delay_ms(200);
    select(SubTab::doser);
    type(records("0", "10", 0));
    panel().read->click();
    QVERIFY(requests_reach(2));
    select(SubTab::abnormal);
    QVERIFY(panel().read->isEnabled());
    QVERIFY(QTest::qWaitFor([this] { return !tab_->reading(); }, 5000));
    // Without this a late row could still be waiting in the event queue and the check for an empty
    // new panel would prove nothing.
    QCoreApplication::processEvents();
    QCOMPARE(archive_requests().size(), size_t(2));
    QCOMPARE(rows(), 0);
    QCOMPARE(panel().progress->text(), QStringLiteral("Пусто..."));

    select(SubTab::doser);
    // The table and the export list are separate stores: coming back to the doser shows no rows,
    // yet the two records already read are still saved.
    QCOMPARE(rows(), 0);
    QTemporaryDir dir;
    const QByteArray file = read_all(save_to(dir.filePath("dose.csv")));
    QCOMPARE(file.count("\r\n"), 3);  // the header and both rows read
}

// Which export list each sub-tab saves.
// "Сохранить в базу": the records read, not the absent one, under the
// instrument's identification and the instrument's own record numbers; a
// second press stores nothing twice.
void TestArchives::saves_to_the_database() {
    QTemporaryDir data;
    // On Linux QStandardPaths takes the data folder from this variable, so the database is created
    // in the temporary folder, starts empty and leaves the user's own untouched.
    qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
    sim_.set_archive_record(16, 40, sim::ModeRecord{t_1000, 0}.bytes());
    sim_.remove_archive_record(16, 41);
    sim_.set_archive_record(16, 42, sim::ModeRecord{t_1100, 3}.bytes());
    select(SubTab::mode_change);
    type(records("40", "3"));
    panel().read->click();
    QVERIFY(idle());

    // No identification has been given to the tab yet, so the save is refused. Nothing may be
    // stored by it, or the first count below would not be 2.
    panel().save_db->click();
    QTRY_VERIFY(panel().save_db->isEnabled());
    auto shown = dialogs::take_shown();
    QCOMPARE(shown.size(), size_t(1));
    QCOMPARE(shown[0].kind, dialogs::Kind::Error);
    QCOMPARE(shown[0].text, QStringLiteral("Прибор не опознан: сначала установите соединение"));

    tab_->set_identification([] { return QStringLiteral("ДИС-7xxK зав.12345"); });
    // The first press stores records 40 and 42; the second finds both already there and reports 0,
    // still as a note and not as an error.
    for (const char *text : {"Сохранено в базу записей: 2", "Сохранено в базу записей: 0"}) {
        panel().save_db->click();
        QTRY_VERIFY(panel().save_db->isEnabled());
        QVERIFY(dialogs::take_shown().empty());
        QCOMPARE(dialogs::last_note(), QString::fromUtf8(text));
    }
    {
        // A connection of its own name keeps this check apart from the one the tab uses. The inner
        // block ends the database and query objects before removeDatabase(), which Qt requires.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "check");
        db.setDatabaseName(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
                           "/archives.sqlite");
        QVERIFY(db.open());
        QSqlQuery q(db);
        // Here the records keep the numbers 40 and 42, unlike the table and the CSV file, which
        // number them 1 and 3.
        QVERIFY(
            q.exec("SELECT i.identification, r.seq, r.record_no, r.changed_at, r.mode FROM "
                   "archive_mode_change r JOIN instruments i ON i.id = r.instrument ORDER BY "
                   "r.seq"));
        QStringList found;
        while (q.next()) {
            QStringList row;
            for (int i = 0; i < 5; ++i) row << q.value(i).toString();
            found << row.join('|');
        }
        QCOMPARE(found, (QStringList{"ДИС-7xxK зав.12345|40|40|2023-02-01 10:00:00|Работа",
                                     "ДИС-7xxK зав.12345|42|42|2023-02-01 11:00:00|Тест"}));
    }
    QSqlDatabase::removeDatabase("check");
    qunsetenv("XDG_DATA_HOME");
}

void TestArchives::saves_data() {
    QTest::addColumn<SubTab>("read_on");
    QTest::addColumn<SubTab>("save_on");
    QTest::addColumn<QString>("text");
    // Four common columns and four for each of four channels, 20 in all. The file writes "). м3"
    // where the screen heading has "), м3".
    const QString totals =
        "№ записи;Дата/Время;Флаги общих НС;Флаги отказов;"
        "Vplus(1k). м3;Vminus(1k). м3;Тотк(1k);Флаги НС(1k);"
        "Vplus(2k). м3;Vminus(2k). м3;Тотк(2k);Флаги НС(2k);"
        "Vplus(3k). м3;Vminus(3k). м3;Тотк(3k);Флаги НС(3k);"
        "Vplus(4k). м3;Vminus(4k). м3;Тотк(4k);Флаги НС(4k)\r\n";
    QTest::newRow("never read") << SubTab::cleaning << SubTab::daily << totals;
    // The hourly and monthly sub-tabs share one export list. The values trace back to saves():
    // flags 5 become 101 in a 16-digit binary field, and 90000 s become 25:00:00, since hours do
    // not wrap at 24. Channels 2 to 4 were left at zero.
    QTest::newRow("hourly rows under the monthly tab")
        << SubTab::hourly << SubTab::monthly
        << totals +
               "1;01/02/23 10:00:00;0000000000000101b;0000000000000000b;"
               "12.5;0.000000;25:00:00;0000000000000001b;" +
               QString("0.000000;0.000000;00:00:00;0000000000000000b;").repeated(2) +
               "0.000000;0.000000;00:00:00;0000000000000000b\r\n";
    // saves() reads a doser record first, so a file with just the heading shows that the later
    // free-period read emptied the doser list.
    QTest::newRow("the free-period read empties the doser list")
        << SubTab::free_period << SubTab::doser
        << "№ записи;Индекс дозатора;Время старта дозирования;Время окончания дозирования;"
           "Время дозирования;Значение заданной дозы, м3;Значение измеренной дозы, м3\r\n";
}

void TestArchives::saves() {
    QFETCH(SubTab, read_on);
    QFETCH(SubTab, save_on);
    QFETCH(QString, text);
    sim::TotalsRecord totals;
    totals.time = t_1000;
    totals.common_flags = 5;
    totals.channel[0] = {12.5f, 0.0f, 90000, 1};
    sim_.set_archive_record(0, t_1000, totals.bytes());
    sim_.set_archive_record(6, 0, sim::DoseRecord{t_1000, t_1100, 0, 1.0f, 1.0f, 0}.bytes());
    // A doser row first, so that emptying its list shows.
    select(SubTab::doser);
    type(records("0", "1", 0));
    panel().read->click();
    QVERIFY(idle());
    // The cleaning sub-tab has no archive to read, so the data rows use it to say that no second
    // read takes place.
    if (read_on != SubTab::cleaning) {
        select(read_on);
        // Equal dates still read one record, the one at that time, although the end of a longer
        // range is left out.
        type(dates("01/02/23 10:00:00", "01/02/23 10:00:00"));
        panel().read->click();
        QVERIFY(idle());
    }
    select(save_on);
    QTemporaryDir dir;
    QCOMPARE(read_all(save_to(dir.filePath("a.csv"))), cp1251_of(text));
}

void TestArchives::save_during_a_read_does_not_wait_for_the_line() {
    // Gives the export list one row to save before the line goes silent.
    sim_.set_archive_record(6, 0, sim::DoseRecord{t_1000, t_1100, 0, 1.0f, 1.0f, 0}.bytes());
    select(SubTab::doser);
    type(records("0", "1", 0));
    panel().read->click();
    QVERIFY(idle());
    // The next read waits out its response timeout on a silent instrument.
    sim_.inject(sim::Fault::Silence, -1);
    type(records("0", "3", 0));
    panel().read->click();
    // The log still holds the request of the first read, so the second entry is the unanswered one
    // of the new read.
    QVERIFY(requests_reach(2));
    QTemporaryDir dir;
    save_to(dir.filePath("a.csv"));
    // save_to() has returned, so the save is over; the reading still being under way shows that
    // the two did not run one after the other.
    QVERIFY2(tab_->reading(), "the save waited for the request on the line");
    QVERIFY(dialogs::take_shown().empty());
    QCOMPARE(dialogs::last_note(), QStringLiteral("Сохранено: ") + dir.filePath("a.csv"));
    // Lets the silent read run into its timeout before the tab is destroyed.
    QVERIFY(idle());
}

void TestArchives::overwrite_and_failed_save() {
    QTemporaryDir dir;
    const QString path = dir.filePath("kept.csv");
    {
        // The block closes the file, so its content is on disk before the tab is asked to
        // overwrite it.
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("the user's file\r\n");
    }
    select(SubTab::mode_change);
    answer_ = false;
    save_to(path);
    auto shown = dialogs::take_shown();
    QCOMPARE(shown.size(), size_t(1));
    QCOMPARE(shown[0].kind, dialogs::Kind::Question);
    QCOMPARE(shown[0].title, QStringLiteral("Предупреждение"));
    QCOMPARE(shown[0].text, QStringLiteral("Файл существует. Перезаписать ?"));
    QCOMPARE(shown[0].default_answer, dialogs::Default::Yes);
    QCOMPARE(read_all(path), QByteArray("the user's file\r\n"));

    answer_ = true;
    save_to(path);
    // Nothing was read in this test, so the overwritten file holds just the heading.
    QCOMPARE(read_all(path), cp1251_of("№ записи;Время смены;Режим\r\n"));
    QCOMPARE(dialogs::take_shown().size(), size_t(1));  // the question; the note says "Сохранено"
    QCOMPARE(dialogs::last_note(), QStringLiteral("Сохранено: ") + path);

    save_to(QString());  // the dialog cancelled
    QVERIFY(dialogs::take_shown().empty());

    save_to(dir.filePath("no/such/folder/a.csv"));
    shown = dialogs::take_shown();
    QCOMPARE(shown.size(), size_t(1));
    QCOMPARE(shown[0].kind, dialogs::Kind::Error);
    QCOMPARE(shown[0].title, QStringLiteral("Ошибка"));
    // The file and the system's reason.
    const QStringList lines = shown[0].text.split(u'\n');
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines[0], QStringLiteral("Ошибка сохранения файла"));
    QCOMPARE(lines[1], dir.filePath("no/such/folder/a.csv"));
    // The system's wording differs between machines, so the test asks only that there is some.
    QVERIFY(!lines[2].isEmpty());
    QVERIFY(panel().read->isEnabled());
    QVERIFY(!panel().cancel->isEnabled());

    // During a read the buttons stay as they are: no second read beside it.
    sim_.set_delay_ms(200);
    // Runs with the panel's own count of 512 records; at 200 ms each the read is sure to be still
    // going when the failed save ends.
    panel().read->click();
    QVERIFY(requests_reach(1));
    save_to(dir.filePath("no/such/folder/a.csv"));
    QCOMPARE(dialogs::take_shown().size(), size_t(1));
    QVERIFY(!panel().read->isEnabled());
    QVERIFY(panel().cancel->isEnabled());
    panel().cancel->click();
    QVERIFY(idle());
}

void TestArchives::panels_share_fields() {
    QCOMPARE(tab_->archive_notebook->count(), 11);
    panel().from->setText("02/03/23 04:05:06");
    for (SubTab t : {SubTab::daily, SubTab::monthly, SubTab::free_period,
                     SubTab::hourly_temperature, SubTab::daily_temperature}) {
        select(t);
        QCOMPARE(panel().from->text(), QStringLiteral("02/03/23 04:05:06"));
        // The default text is time zero of the instrument's clock; last_record_and_period() sees
        // the same text for an empty archive.
        QCOMPARE(panel().to->text(), QStringLiteral("01/01/70 00:00:00"));
    }
    // Each by-number sub-tab has its own count; the first record is shared.
    const std::pair<SubTab, const char *> counts[] = {{SubTab::doser, "3"},
                                                      {SubTab::abnormal, "50"},
                                                      {SubTab::failure, "50"},
                                                      {SubTab::mode_change, "512"}};
    for (const auto &[t, count] : counts) {
        select(t);
        QCOMPARE(panel().count->text(), QString::fromUtf8(count));
    }
    // Typed on the mode change panel, where the loop above ended, and looked up on the doser
    // panel.
    panel().first->setText("7");
    select(SubTab::doser);
    QCOMPARE(panel().first->text(), QStringLiteral("7"));
    QCOMPARE(panel().choice->currentText(), QStringLiteral("№1"));
    select(SubTab::abnormal);
    QCOMPARE(panel().choice->currentText(), QStringLiteral("Канал 1"));
    QCOMPARE(panel().choice->count(), 5);

    // The screen headings say ", м3" and the temperature table "Дата/время".
    select(SubTab::hourly);
    QCOMPARE(panel().model->columnCount(), 20);
    QCOMPARE(panel().model->headerData(4, Qt::Horizontal).toString(),
             QStringLiteral("Vplus(1k), м3"));
    QCOMPARE(panel().progress->text(), QStringLiteral("Пусто..."));
    select(SubTab::daily_temperature);
    QCOMPARE(panel().model->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Дата/время"));
}

// The instrument keeps 332781 as the time of its newest free-period record.
void TestArchives::last_record_and_period() {
    // Reads the register anew on each call, so its result changes once the simulator's archive
    // does. It formats in UTC to match the tab.
    const auto newest = [this](int64_t before = 0) {
        return QDateTime::fromSecsSinceEpoch(sim_.get_u32(332781) - before, Qt::UTC)
            .toString(QStringLiteral("dd/MM/yy HH:mm:ss"));
    };
    sim_.fill_default_archives();
    sim_.set(416388, 13);
    // With zero in the register the expected text would be 01/01/70, the same as for an empty
    // archive, and the comparison below would not show that a time had been read.
    QVERIFY(sim_.get_u32(332781) != 0);
    select(SubTab::free_period);
    get();
    QCOMPARE(panel().last_time->text(), newest());
    QCOMPARE(panel().archive_period->text(), QStringLiteral("1 час"));
    // The range is the last day, up to the last record.
    QCOMPARE(panel().from->text(), newest(24 * 3600));
    QCOMPARE(panel().to->text(), newest());
    // Copied before the archive is cleared, since newest() would then no longer give the time the
    // range was set from.
    const QString to = newest();
    sim_.clear_archive(3);
    sim_.set(416388, 21);
    get();
    QCOMPARE(panel().last_time->text(), QStringLiteral("01/01/70 00:00:00"));
    QCOMPARE(panel().to->text(), to);  // an empty archive leaves the range
    QCOMPARE(panel().archive_period->text(), QStringLiteral("1 час"));

    // A failed read changes nothing and says nothing.
    sim_.fill_default_archives();
    // One silent answer with a single attempt allowed makes the first press fail, and the second
    // press then gets through. On the daily sub-tab too the time expected is the one in register
    // 332781.
    sim_.inject(sim::Fault::Silence, 1);
    select(SubTab::daily);
    get();
    QCOMPARE(panel().last_time->text(), QStringLiteral("01/01/70 00:00:00"));
    get();
    QCOMPARE(panel().last_time->text(), newest());
    QVERIFY(dialogs::take_shown().empty());
    // The simulator outlives this test, so the register is not left at 21 for those that follow.
    sim_.set(416388, 8);
}

void TestArchives::cleaning_data() {
    QTest::addColumn<bool>("archives");
    QTest::addColumn<bool>("journals");
    QTest::addColumn<bool>("yes");
    QTest::addColumn<QList<int>>("written");
    QTest::addColumn<int>("silent");     // a register that never answers, 0 none
    QTest::addColumn<QString>("after");  // the box after the question, if any
    // The order matters: archives are cleaned through 400066 before journals through 400067, and
    // the list is compared as a sequence.
    QTest::newRow("both") << true << true << true << QList<int>{400066, 400067} << 0 << QString();
    QTest::newRow("journals") << false << true << true << QList<int>{400067} << 0 << QString();
    // The question comes up even with nothing checked; the answer then leads to no write.
    QTest::newRow("none checked") << false << false << true << QList<int>{} << 0 << QString();
    QTest::newRow("answer no") << true << true << false << QList<int>{} << 0 << QString();
    // A write the instrument never takes is reported, and ends the clean.
    QTest::newRow("archives silent")
        << true << true << true << QList<int>{400066} << 400066 << QStringLiteral("Ошибка записи");
}

void TestArchives::cleaning() {
    QFETCH(bool, archives);
    QFETCH(bool, journals);
    QFETCH(bool, yes);
    QFETCH(QList<int>, written);
    QFETCH(int, silent);
    QFETCH(QString, after);
    select(SubTab::cleaning);
    panel().all_archives->setChecked(archives);
    panel().all_journals->setChecked(journals);
    answer_ = yes;
    if (silent) sim_.inject_at(silent, sim::Fault::Silence, -1);
    panel().clean->click();
    QTRY_VERIFY(panel().clean->isEnabled());
    sim_.clear_faults();
    const auto shown = dialogs::take_shown();
    // The question always comes; an error box follows it when a write fails, and then names the
    // item that was not cleaned.
    QCOMPARE(shown.size(), size_t(after.isEmpty() ? 1 : 2));
    if (!after.isEmpty()) {
        QCOMPARE(shown[1].kind, dialogs::Kind::Error);
        QCOMPARE(shown[1].title, after);
        QVERIFY(shown[1].text.contains(QStringLiteral("Все архивы")));
    }
    QCOMPARE(shown[0].kind, dialogs::Kind::Question);
    QCOMPARE(shown[0].title, QStringLiteral("Подтверждение"));
    QCOMPARE(shown[0].text, QStringLiteral("Выполнить очистку ?"));
    QCOMPARE(shown[0].default_answer, dialogs::Default::No);
    QList<int> sent;
    // The whole log is walked, not just the cleaning writes, so a stray request sent while the tab
    // was built or the sub-tab selected would fail the checks too.
    for (const auto &r : sim_.log()) {
        // The line's re-synchronisation after an unanswered clean.
        if (r.function == 17) continue;
        // Function 6 writes a single register, and a clean is started by writing 1 to it.
        QCOMPARE(r.function, uint8_t(6));
        QCOMPARE(r.values, std::vector<uint16_t>{1});
        sent << r.address;
    }
    QCOMPARE(sent, written);
}

// Supplies main() with the application object the widgets need. The generated file is included
// after it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestArchives)
#include "tst_archives.moc"
