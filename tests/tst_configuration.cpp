// The configuration tab against the simulator: the read of every setting
// in the tabs' orders, the file, a restore that writes exactly the groups
// that differ, the files refused before anything is sent, a refused write
// that stops the restore, and a cancelled read.
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QTableWidget>
#include <QTemporaryDir>
#include <algorithm>
#include <limits>

#include "gui_fixture.h"
#include "tab_requests.h"
#include "tabs/configuration/config_report.h"
#include "tabs/configuration/configuration.h"

namespace {

// Drives the configuration tab by its buttons against a simulated instrument and checks both ends:
// the requests that reached the simulator, and the table, caption and message boxes the user is
// left with. Config connects the two and answers the file dialogs. Most restore tests follow one
// path: read everything, save it, change the simulator or the file, open the file, clear the log
// and restore. The order matters, because the file must hold the values from before the change and
// the log must hold only the restore's own requests.
constexpr int tab_index = 10;

// One connected window with its tab, a temporary folder and the answers to the file dialogs. The
// dialog callbacks capture this object and read save_to and open_from when a dialog asks, so a
// test may set the path just before the click. They are cleared on destruction, as they would
// otherwise point to an object that is gone.
struct Config {
    explicit Config(sim::Options options = {}) : f(options, tab_index) {
        dialogs::set_save_answerer(
            [this](const QString &, const QStringList &) { return save_to; });
        dialogs::set_open_answerer([this](const QStringList &) { return open_from; });
    }
    ~Config() {
        dialogs::set_save_answerer({});
        dialogs::set_open_answerer({});
    }
    ConnectedFixture f;
    // Initialised from f, so it has to be declared after it.
    TabConfiguration *tab = f.window->configuration_tab;
    QTemporaryDir dir;
    QString save_to, open_from;

    // Clicks `b` and waits until the job it started has shown its end.
    bool press(QPushButton *b) {
        // click() does nothing on a disabled button, and the wait below would then end at once and
        // look like a finished job.
        if (!b->isEnabled()) return false;
        b->click();
        // Relies on the tab being busy by the time click() returns. False means the job was still
        // running after two minutes; how the job ended is left for the caller to check.
        return QTest::qWaitFor([&] { return !tab->busy(); }, 120000);
    }
    QString path(const char *name) const { return dir.filePath(QString::fromLatin1(name)); }
    // Opens `p` and waits until its job has shown its end.
    bool open(const QString &p) {
        open_from = p;
        // Cleared so that the caption of a file opened earlier cannot pass for success. A refused
        // file also ends its job normally, so only the new caption tells the two apart.
        tab->caption->clear();
        if (!press(tab->open_button)) return false;
        return tab->caption->text().startsWith(QStringLiteral("Файл ") + QFileInfo(p).fileName());
    }
    // The texts of column `column` of the rows shown.
    QStringList column(int column) const {
        // What a column holds depends on what is shown: after a comparison column 1 is the group
        // and column 3 the label, while after a restore column 1 is the channel and column 2 the
        // label.
        QStringList out;
        for (int r = 0; r < tab->table->rowCount(); ++r) out << tab->table->item(r, column)->text();
        return out;
    }
    // The result column of the row of `label` on `channel` ("" for the
    // instrument) after a restore.
    QString result(const QString &label, const QString &channel = {}) const {
        for (int r = 0; r < tab->table->rowCount(); ++r)
            if (tab->table->item(r, 2)->text() == label &&
                tab->table->item(r, 1)->text() == channel)
                return tab->table->item(r, 4)->text();
        // Not an empty string, so that a missing row shows up in the failed comparison as what it
        // is.
        return QStringLiteral("no row");
    }
};

// The read requests in the order they were sent, each as "r" and its address, such as r449785.
// Writes have the form address=value and are left out.
QStringList reads_in(const sim::Simulator &s) {
    QStringList out;
    for (const QString &r : requests_of(s))
        if (r.startsWith(u'r')) out << r;
    return out;
}

void write_file(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    // QVERIFY in a helper leaves only the helper, so the calling test goes on after a failure
    // here. The file is flushed and closed when f goes out of scope, before the caller opens it.
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// The values the restore test changes in the instrument after the save,
// each in a different group.
void change_instrument(sim::Simulator &s) {
    // Each value differs from the saved one, and kRestoreWrites lists what undoes them. One
    // changed value can bring back its whole group: dose 3 goes from 1.5 to 7.0, and all eight
    // doses from 0.5 to 4.0 are written again. A float is written high word first, so the 500.0
    // that replaces 600.0 here is 43FA:0000.
    s.set_float(450243, 600.0f);  // Rнн: the thermometer's settings
    s.set_float(449917, 7.0f);    // preset dose 3: the whole dose list
    s.set_float(449785, 1.5f);    // К1 of channel 1: its own "Ввод"
    s.set(400133, 9);  // median of channel 2: "Обработка результатов"
    s.set(400126, 2);  // sampling rate: the device-wide probe pair
}

// The writes that bring the changed instrument back, in the tabs' orders.
const QStringList kRestoreWrites{
    // Thermometer settings: control, Rнн, Rвн.
    "400355=0", "450243=43FA:0000", "450245=4452:999A",
    // The eight preset doses.
    "449913=3F00:0000", "449915=3F80:0000", "449917=3FC0:0000", "449919=4000:0000",
    "449921=4020:0000", "449923=4040:0000", "449925=4060:0000", "449927=4080:0000",
    // К1 of channel 1.
    "449785=3F80:0000",
    // Channel 2's processing, the time coefficient before the dt one.
    "400133=5", "416435=4", "400246=0", "449427=3F00:0000", "449431=3F00:0000", "400135=20",
    "416486=10", "449835=3F00:0000", "449843=3C23:D70A", "449429=4120:0000", "449851=3F80:0000",
    "449859=43FA:0000", "400138=1",
    // Sampling rate, then probe voltage.
    "400126=1", "400125=0"};

}  // namespace

// Each test function, and each data row, makes its own Config and so starts with a fresh simulator
// and tab. The list of shown message boxes lives outside it, which is why tests empty it with
// take_shown() before the step whose boxes they count.
class TestConfiguration : public QObject {
    Q_OBJECT

private slots:
    void read_follows_tab_orders();
    void read_save_restore_compare();
    void refused_files_data();
    void refused_files();
    void other_device_kind_needs_confirmation_data();
    void other_device_kind_needs_confirmation();
    void unusable_value_saved_as_such();
    void restore_compares_words();
    void restore_reports_unverified_fields();
    void unanswered_write_read_back_data();
    void unanswered_write_read_back();
    void restored_kind_reads_configuration();
    void read_all_stops_on_silent_line();
    void refused_write_stops_restore();
    void cancel_stops_read();
    void report_with_differences();
};

void TestConfiguration::read_follows_tab_orders() {
    Config c;
    QVERIFY(c.press(c.tab->read_button));
    const QStringList reads = reads_in(*c.f.sim);
    // The peripherals first: the output's type decides what follows (pulse:
    // its measurements left out), the current outputs one after the other,
    // the thermometer's settings and point; then the preset doses.
    const QStringList head{
        "r400010", "r400019", "r400037", "r416389", "r449171", "r449221",  // universal output
        "r400363", "r400365", "r450263", "r450267", "r400367",             // current output 1
        "r400364", "r400366", "r450265", "r450269", "r400368",             // current output 2
        "r400355", "r400357", "r450243", "r450245",                        // thermometer settings
        "r400356", "r450247", "r450251", "r450249", "r450253", "r450255", "r450257", "r449913",
        "r449915", "r449917", "r449919", "r449921", "r449923", "r449925", "r449927",
        // Calibration, channel 1: the settings of its read, in field order.
        "r449817", "r449761", "r449769", "r400347", "r400351", "r449745", "r449809", "r449785",
        "r449793", "r449801", "r449777", "r449897"};
    // The order is compared, not just the presence: a read that moved fails even if every address
    // is still there.
    QCOMPARE(reads.mid(0, head.size()), head);
    // Channel 2 of the parameters: type and scheme, then the variant's and
    // the processing reads.
    const QStringList parameters2{"r400129", "r400130", "r449361", "r449367", "r449369", "r400131",
                                  "r449363", "r400132", "r449365", "r449371", "r449381", "r449383",
                                  "r449387", "r400133", "r416435", "r400246", "r449431", "r400135",
                                  "r449427", "r416486", "r449835", "r449843", "r449429", "r449851",
                                  "r449859", "r400138"};
    // The read order is not the write order of kRestoreWrites: here 449427 comes after 449431 and
    // 400135, while a restore writes it before both. A change to one list does not carry over to
    // the other.
    const qsizetype at = reads.indexOf(QStringLiteral("r400129"));
    // indexOf() gives -1 when the address was never read, and mid() from there would compare the
    // wrong stretch.
    QVERIFY(at > 0);
    QCOMPARE(reads.mid(at, parameters2.size()), parameters2);
    // The last: the link settings and the device kind; never the clock.
    QCOMPARE(reads.mid(reads.size() - 4),
             (QStringList{"r400001", "r400002", "r400003", "r400079"}));
    QVERIFY(!reads.contains(QStringLiteral("r432769")));
    QVERIFY(writes_in(*c.f.sim).isEmpty());
    // Both places of %1 take the same number, so the progress text must end on "N из N" with N the
    // count of requests sent.
    QCOMPARE(c.tab->progress_text->text(), QStringLiteral("Чтение %1 из %1").arg(reads.size()));
    // One request gives one entry. A field read twice, or read and then dropped, breaks the
    // equality.
    QCOMPARE(qsizetype(c.tab->last_read()->entries.size()), reads.size());
}

void TestConfiguration::read_save_restore_compare() {
    Config c;
    QVERIFY(c.press(c.tab->read_button));
    c.save_to = c.path("device");  // ".json" added
    // Saving is done within the click, so the file can be opened on the next line without waiting.
    c.tab->save_button->click();
    QFile saved(c.path("device.json"));
    QVERIFY(saved.open(QIODevice::ReadOnly));
    const QJsonObject root = QJsonDocument::fromJson(saved.readAll()).object();
    QCOMPARE(root.value("format_version").toInt(), 1);
    QCOMPARE(root.value("channels").toInt(), 4);
    QCOMPARE(root.value("device_kind").toString(), QStringLiteral("Многоканальный"));
    QVERIFY(!root.value("program_version").toString().isEmpty());
    QJsonObject k1;
    // К1 of channel 1 is picked by address, as the label alone comes back on the other channels.
    for (const QJsonValue v : root.value("fields").toArray())
        if (v.toObject().value("address").toInt() == 449785) k1 = v.toObject();
    QCOMPARE(k1.value("label").toString(), QStringLiteral("К1"));
    QCOMPARE(k1.value("channel").toInt(), 1);
    QCOMPARE(k1.value("format").toString(), QStringLiteral("float5"));
    // The file keeps a value twice: as the text shown on the tab, here with five decimals, and as
    // the raw registers, where 1.0 is 3F80 0000.
    QCOMPARE(k1.value("text").toString(), QStringLiteral("1.00000"));
    QCOMPARE(k1.value("words").toArray(), (QJsonArray{"3F80", "0000"}));

    // Comes after the save, so the file still holds the old values and the restore has five groups
    // to bring back.
    change_instrument(*c.f.sim);
    QVERIFY(c.open(c.path("device.json")));
    // Drops the requests of the first read. The list compared below then belongs to the restore
    // alone.
    c.f.sim->clear_log();
    QVERIFY(c.press(c.tab->restore_button));
    // An exact match: a group without differences must not be written, and the groups must come in
    // the tabs' order.
    QCOMPARE(writes_in(*c.f.sim), kRestoreWrites);
    QVERIFY(dialogs::take_shown().empty());
    QCOMPARE(c.result(QStringLiteral("Медиана"), "2"), QStringLiteral("записано и проверено"));
    // The same field on channel 1 was not changed. Processing is compared channel by channel, so
    // channel 2's difference leaves this one alone.
    QCOMPARE(c.result(QStringLiteral("Медиана"), "1"),
             QStringLiteral("не записано: в приборе то же значение"));
    QCOMPARE(c.result(QStringLiteral("RTS, мс")),
             QStringLiteral("не записано: в приборе то же значение"));
    // The address is held back whatever its value, because writing it would cut the link the
    // restore runs over.
    QVERIFY(c.result(QStringLiteral("Адрес"))
                .startsWith(QStringLiteral("не записано: адрес и скорость меняют связь")));

    // Read again: the instrument now holds the file.
    QVERIFY(c.press(c.tab->read_button));
    // Needs the second read just made: the first one dates from before the changes and would match
    // the file even if the restore had written nothing.
    c.tab->compare_device_button->click();
    QVERIFY(c.tab->caption->text().contains(QStringLiteral("Различий: 0")));
    c.tab->only_differences->setChecked(true);
    // With no differences the filter hides every row; switched off again, the table shows one row
    // for each entry read.
    QCOMPARE(c.tab->table->rowCount(), 0);
    c.tab->only_differences->setChecked(false);
    QCOMPARE(qsizetype(c.tab->table->rowCount()), qsizetype(c.tab->last_read()->entries.size()));
}

void TestConfiguration::refused_files_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("message");
    // One field, as a saved file holds it; %1 its text, %2 its address.
    const QByteArray file = R"({
    "channels": 4,
    "device_kind": "Многоканальный",
    "device_kind_code": 0,
    "fields": [
        {
            "address": %2,
            "channel": 1,
            "format": "float5",
            "group": "Канал",
            "label": "К1",
            "state": "read",
            "tab": "Калибровка",
            "text": "%1",
            "words": ["3F80", "0000"]
        }
    ],
    "format": "flowmeter-configuration",
    "format_version": %3,
    "identification": "ДИС-7xxK зав.12345",
    "program_version": "1.1.0",
    "read_at": "2024-05-01T10:00:00"
}
)";
    // Each arg() fills the lowest numbered place left: the text goes to %1, the address to %2 and
    // the version to %3. With the defaults the entry is К1 of channel 1, and each row below then
    // spoils one thing in it.
    const auto with = [&](const char *text, int address = 449785, int version = 1) {
        return QString::fromUtf8(file)
            .arg(QString::fromUtf8(text))
            .arg(address)
            .arg(version)
            .toUtf8();
    };
    QTest::newRow("not json") << QByteArray("hello\n") << "строка 1";
    const QByteArray whole = with("1.5");
    // Cut where the field's state begins, on line 12.
    QTest::newRow("truncated") << whole.left(whole.indexOf("\"state\"")) << "строка 12";
    QTest::newRow("other json") << QByteArray("{\"a\": 1}") << "не является файлом конфигурации";
    QTest::newRow("newer format") << with("1.5", 449785, 2) << "Версия формата файла 2 новее";
    // A decimal comma is not accepted; the text must use a point.
    QTest::newRow("bad value")
        << with("1,5") << "Поле \"К1\", канал 1 (Калибровка, Канал): значение \"1,5\" не подходит";
    QTest::newRow("unknown field")
        << with("1.5", 449787) << "такого поля на вкладках нет (адрес 449787)";
    // Turns the entry into the instrument's address field. Tab, group, label, format and channel 0
    // all have to fit that field, otherwise the file is refused for its identity before the value
    // 300 is held against 1 - 247.
    QByteArray address = with("1.5");
    address.replace("449785", "400001")
        .replace("\"К1\"", "\"Адрес\"")
        .replace("Калибровка", "Сист. настр.")
        .replace("\"channel\": 1", "\"channel\": 0")
        .replace("\"Канал\"", "\"Настройка связи прибора\"")
        .replace("float5", "int16")
        .replace("1.5", "300");
    QTest::newRow("out of bounds") << address
                                   << "Поле \"Адрес\" (Сист. настр., Настройка связи прибора): "
                                      "значение \"300\" вне пределов 1 - 247";
    // Likewise a complete, matching entry for a field chosen from a list, so that only the unknown
    // word is left to refuse.
    QByteArray listed = with("Квадратные");
    listed.replace("449785", "400097")
        .replace("\"К1\"", "\"Тип датчиков\"")
        .replace("\"Канал\"", "\"Основные параметры\"")
        .replace("float5", "int16")
        .replace("Калибровка", "Параметры");
    QTest::newRow("not in list") << listed << "значение \"Квадратные\" не из списка";
    QByteArray missing = with("1.5");
    missing.replace("\"state\": \"read\",", "");
    // Where a field's identity does not hold together.
    QTest::newRow("device-wide field on a channel")
        << with("1.5", 449889) << "такого поля на вкладках нет (адрес 449889)";
    QByteArray label = with("1.5");
    label.replace("\"К1\"", "\"К2\"");
    QTest::newRow("label of another field") << label << "поле с адресом 449785 называется \"К1\"";
    QByteArray format = with("1.5");
    format.replace("float5", "int16");
    QTest::newRow("format of another field")
        << format << "формат \"int16\", а у поля с адресом 449785 \"float5\"";
    QByteArray group = with("1.5");
    group.replace("\"Канал\"", "\"Весовые коэффициенты\"");
    QTest::newRow("group of another field") << group << "из группы \"Канал\"";
    QByteArray entry_key = with("1.5");
    entry_key.replace("\"state\": \"read\",", "\"state\": \"read\", \"comment\": 1,");
    QTest::newRow("unknown entry key") << entry_key << "строка 6: неизвестный ключ \"comment\"";
    QByteArray root_key = with("1.5");
    root_key.replace("\"channels\": 4,", "\"channels\": 4,\n    \"note\": \"x\",");
    QTest::newRow("unknown root key") << root_key << "Файл, строка 3: неизвестный ключ \"note\"";
    // The header says one channel while the entry is on channel 2. The count in the file's own
    // header decides, not that of the connected instrument, which has four.
    QByteArray channels = with("1.5", 449787);
    channels.replace("\"channels\": 4", "\"channels\": 1")
        .replace("\"channel\": 1", "\"channel\": 2");
    QTest::newRow("channel the header lacks")
        << channels << "канала 2 нет в приборе файла (каналов 1)";
    // Numbers where integers belong, and keys given twice.
    const auto number = [&](const char *from, const char *to) {
        // The lambda returns by value, so the result is a copy and not a reference into the
        // temporary that replace() works on.
        return with("1.5").replace(from, to);
    };
    // Cut to an integer, 0.5 would become 0 and turn a channel's field into one of the whole
    // instrument.
    QTest::newRow("channel 0.5") << number("\"channel\": 1", "\"channel\": 0.5")
                                 << "строка 6: значение ключа \"channel\" не целое число от 0 до 4";
    // 4294967297 is 2^32 + 1: kept to 32 bits it would be 1, a valid channel.
    QTest::newRow("channel 2^32") << number("\"channel\": 1", "\"channel\": 4294967297")
                                  << "значение ключа \"channel\" не целое";
    QTest::newRow("channel 1e23") << number("\"channel\": 1", "\"channel\": 1e23")
                                  << "значение ключа \"channel\" не целое";
    // Dropping the fraction would give 449785, the right address, so the number has to be refused
    // before it is converted.
    QTest::newRow("address 449785.5")
        << number("449785", "449785.5") << "значение ключа \"address\" не целое";
    // 2^32 kept to 32 bits is 0, a valid device kind.
    QTest::newRow("huge device kind")
        << number("\"device_kind_code\": 0", "\"device_kind_code\": 4294967296")
        << "Файл, строка 4: значение ключа \"device_kind_code\" не целое число от -1 до 1";
    QTest::newRow("channels 3.5") << number("\"channels\": 4", "\"channels\": 3.5")
                                  << "Файл, строка 2: значение ключа \"channels\" не целое";
    QTest::newRow("format version 1.5")
        << with("1.5", 449785, 1).replace("\"format_version\": 1", "\"format_version\": 1.5")
        << "значение ключа \"format_version\" не целое число";
    QTest::newRow("entry key twice")
        << number("\"label\": \"К1\",", "\"label\": \"К2\",\n            \"label\": \"К1\",")
        << "Строка 12: ключ \"label\" указан дважды";
    QTest::newRow("escaped key twice")
        << number("\"label\": \"К1\",", "\"lab\\u0065l\": \"К2\", \"label\": \"К1\",")
        << "Строка 11: ключ \"label\" указан дважды";
    QTest::newRow("root key twice")
        << number("\"channels\": 4,", "\"channels\": 2,\n    \"channels\": 4,")
        << "Строка 3: ключ \"channels\" указан дважды";
    // One byte over 2 MiB. The size is rounded up, so 2097153 bytes show as 2049 КБ; rounded down,
    // the message would say 2048 against a limit of 2048. Blanks are no JSON either, so getting
    // this message means the size is checked before the parse.
    QTest::newRow("too big")
        << QByteArray(2 * 1024 * 1024 + 1, ' ')
        << "Файл слишком велик для файла конфигурации: 2049 КБ (не больше 2048 КБ)";
    QTest::newRow("missing key")
        << missing << "Поле \"К1\", канал 1 (Калибровка), строка 6: нет ключа \"state\"";
}

void TestConfiguration::refused_files() {
    QFETCH(QByteArray, text);
    QFETCH(QString, message);
    Config c;
    write_file(c.path("bad.json"), text);
    QVERIFY(!c.open(c.path("bad.json")));
    const auto shown = dialogs::take_shown();
    // One box per refused file, even when the file has more than one thing wrong.
    QCOMPARE(shown.size(), size_t(1));
    QCOMPARE(shown[0].kind, dialogs::Kind::Error);
    QCOMPARE(shown[0].title, QStringLiteral("Ошибка"));
    QVERIFY2(shown[0].text.contains(message), qPrintable(shown[0].text));
    QVERIFY(!c.tab->restore_button->isEnabled());
    // The button is disabled, so the click must do nothing. The empty log then shows that neither
    // opening the file nor this click sent a request, not even a read.
    c.tab->restore_button->click();
    QVERIFY(c.f.sim->log().empty());
}

// The device kind stands in a file twice, in the header and as the field at address 400079. The
// rows set the two apart to show that the field, the one that would be written, decides whether
// the user is asked.
void TestConfiguration::other_device_kind_needs_confirmation_data() {
    QTest::addColumn<bool>("header");  // the header names the other kind
    QTest::addColumn<bool>("entry");   // the 400079 entry holds the other kind
    QTest::addColumn<bool>("asked");
    QTest::newRow("entry only") << false << true << true;
    QTest::newRow("header and entry") << true << true << true;
    // What would be written is the instrument's own kind.
    QTest::newRow("header only") << true << false << false;
}

void TestConfiguration::other_device_kind_needs_confirmation() {
    QFETCH(bool, header);
    QFETCH(bool, entry);
    QFETCH(bool, asked);
    Config c;
    QVERIFY(c.press(c.tab->read_button));
    c.save_to = c.path("device.json");
    c.tab->save_button->click();
    QFile f(c.save_to);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QByteArray text = f.readAll();
    f.close();
    if (header)
        text.replace("\"device_kind\": \"Многоканальный\"", "\"device_kind\": \"Многолучевой\"")
            .replace("\"device_kind_code\": 0", "\"device_kind_code\": 1");
    if (entry) {
        // Keys within an entry are in alphabetical order, so "text" comes after "address" and the
        // first match from here on belongs to this entry.
        const qsizetype at = text.indexOf("\"address\": 400079");
        QVERIFY(at > 0);
        const QByteArray kind = "\"text\": \"Многоканальный\"";
        text.replace(text.indexOf(kind, at), kind.size(), "\"text\": \"Многолучевой\"");
    }
    write_file(c.path("other.json"), text);
    QVERIFY(c.open(c.path("other.json")));
    c.f.sim->clear_log();
    dialogs::take_shown();
    // Answers No to a question and accepts any other box.
    dialogs::set_answerer(
        [](const dialogs::Shown &box) { return box.kind != dialogs::Kind::Question; });
    // If the question is declined no job starts, and the wait on the next line ends at once.
    c.tab->restore_button->click();
    QVERIFY(QTest::qWaitFor([&] { return !c.tab->busy(); }, 120000));
    const auto shown = dialogs::take_shown();
    const bool question = std::any_of(shown.begin(), shown.end(), [](const dialogs::Shown &b) {
        return b.kind == dialogs::Kind::Question;
    });
    QCOMPARE(question, asked);
    if (asked) {
        QCOMPARE(shown.size(), size_t(1));
        QVERIFY(shown[0].text.contains(QStringLiteral("В файле: Многолучевой, каналов 4")));
        QVERIFY(shown[0].text.contains(QStringLiteral("Подключён: Многоканальный, каналов 4")));
        QCOMPARE(shown[0].default_answer, dialogs::Default::No);
        // Declining comes before everything else: not even the reads that a restore compares with
        // have been sent.
        QVERIFY(c.f.sim->log().empty());
    } else {
        // The header alone changes no field, so the restore runs without asking and finds nothing
        // to write.
        QVERIFY(writes_in(*c.f.sim).isEmpty());
    }
}

void TestConfiguration::unusable_value_saved_as_such() {
    Config c;
    // A quiet NaN is 7FC0 0000 in the registers. It reads without an error but is no value to show
    // or to write back.
    c.f.sim->set_float(449785, std::numeric_limits<float>::quiet_NaN());  // К1 of channel 1
    QVERIFY(c.press(c.tab->read_button));
    c.save_to = c.path("device.json");
    c.tab->save_button->click();
    QFile saved(c.save_to);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QJsonObject k1;
    for (const QJsonValue v : QJsonDocument::fromJson(saved.readAll())["fields"].toArray())
        if (v["address"].toInt() == 449785) k1 = v.toObject();
    // The state says why there is no usable text, while the raw words are still kept in the file.
    QCOMPARE(k1["state"].toString(), QStringLiteral("unusable"));
    QCOMPARE(k1["words"].toArray(), (QJsonArray{"7FC0", "0000"}));
    // The program's own file opens; the parse runs as a job.
    c.open_from = c.save_to;
    // Clicked directly and not through open(), so that busy() can be looked at while the parse is
    // still running.
    c.tab->open_button->click();
    QVERIFY(c.tab->busy());
    QVERIFY(QTest::qWaitFor([&] { return !c.tab->busy(); }, 20000));
    QVERIFY(dialogs::take_shown().empty());
    QVERIFY(c.tab->opened().has_value());
    c.f.sim->clear_log();
    QVERIFY(c.press(c.tab->restore_button));
    QVERIFY(!writes_in(*c.f.sim).contains(QStringLiteral("449785=7FC0:0000")));
    // The instrument holds the same NaN, yet the reason given is the value itself and not that
    // both sides are equal.
    QCOMPARE(c.result(QStringLiteral("К1"), "1"),
             QStringLiteral("не записано: значение поля \"К1\" в файле не записывается"));
}

// A file whose К1 of channel 1 reads "1.0", against the instrument's
// "1.00000": the same words, nothing to write.
void TestConfiguration::restore_compares_words() {
    Config c;
    QVERIFY(c.press(c.tab->read_button));
    c.save_to = c.path("device.json");
    c.tab->save_button->click();
    QFile f(c.save_to);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QByteArray text = f.readAll();
    const qsizetype k1 = text.indexOf("\"label\": \"К1\"");
    const QByteArray one = "\"text\": \"1.00000\"";
    // The search starts at the label because "1.00000" is the text of other fields too; within the
    // entry "text" follows "label".
    text.replace(text.indexOf(one, k1), one.size(), "\"text\": \"1.0\"");
    write_file(c.path("edited.json"), text);
    QVERIFY(c.open(c.path("edited.json")));
    c.f.sim->clear_log();
    dialogs::take_shown();
    QVERIFY(c.press(c.tab->restore_button));
    // Both texts become 3F80:0000. Comparing the texts instead would write the field, and its
    // group with it, for nothing.
    QCOMPARE(writes_in(*c.f.sim), QStringList{});
    QCOMPARE(c.result(QStringLiteral("К1"), "1"),
             QStringLiteral("не записано: в приборе то же значение"));
}

// A write that went through but whose read-back failed is not "Записано".
void TestConfiguration::restore_reports_unverified_fields() {
    Config c;
    QVERIFY(c.press(c.tab->read_button));
    c.save_to = c.path("device.json");
    c.tab->save_button->click();
    c.f.sim->set_float(449785, 1.5f);  // К1 of channel 1
    // The restore has to see a difference: the file holds 1.0 and the instrument now 1.5.
    QVERIFY(c.open(c.save_to));
    // Every read of К1 fails: before the restore and after its write.
    c.f.sim->inject_read_at(449785, sim::Fault::Exception, -1);
    c.f.sim->clear_log();
    dialogs::take_shown();
    QVERIFY(c.press(c.tab->restore_button));
    // The read before the write failed as well. A field whose present value is unknown is written,
    // not taken for equal.
    QVERIFY(writes_in(*c.f.sim).contains(QStringLiteral("449785=3F80:0000")));
    QCOMPARE(c.result(QStringLiteral("К1"), "1"),
             QStringLiteral("записано, при проверке не прочитано"));
    QVERIFY(c.tab->caption->text().contains(QStringLiteral("не подтверждены чтением: 1")));
    const auto shown = dialogs::take_shown();
    QCOMPARE(shown.size(), size_t(1));
    // Caption and box both give the count, so the doubt is seen even when the table is not looked
    // through.
    QVERIFY2(shown[0].text.contains(QStringLiteral("не подтверждены чтением: 1")),
             qPrintable(shown[0].text));
    QVERIFY(shown[0].text != QStringLiteral("Записано"));
}

void TestConfiguration::unanswered_write_read_back_data() {
    // Reads of К1 that go unanswered: none, or the one before the write and
    // the one after it.
    QTest::addColumn<int>("silent_reads");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("box");
    QTest::newRow("read back")
        << 0 << "записано: ответа на запись не было, прибор содержит новое значение"
        << "Прибор не ответил на запись поля \"К1\"; при чтении в нём новое "
           "значение. Запись остановлена.\nЗаписано полей: 1;";
    QTest::newRow("not read back")
        << 2 << "неизвестно: прибор не ответил ни на запись, ни на чтение"
        << "Прибор не ответил на запись поля \"К1\" и не прочитан: записано ли оно, неизвестно. "
           "Запись остановлена.\nЗаписано полей: 0;";
}

void TestConfiguration::unanswered_write_read_back() {
    QFETCH(int, silent_reads);
    QFETCH(QString, status);
    QFETCH(QString, box);
    Config c;
    QVERIFY(c.press(c.tab->read_button));
    c.save_to = c.path("device.json");
    c.tab->save_button->click();
    c.f.sim->set_float(449785, 1.5f);  // К1 of channel 1: the first write of the restore
    QVERIFY(c.open(c.save_to));
    // A silent write is carried out: only its answer is lost.
    c.f.sim->inject_write_at(449785, sim::Fault::Silence);
    // In the second row two silent reads use up the one before the write and the one after it, so
    // the program has no way to learn the outcome.
    if (silent_reads > 0) c.f.sim->inject_read_at(449785, sim::Fault::Silence, silent_reads);
    c.f.sim->clear_log();
    dialogs::take_shown();
    QVERIFY(c.press(c.tab->restore_button));
    // A single write: it is not sent a second time, and nothing after it is written.
    QCOMPARE(writes_in(*c.f.sim), QStringList{"449785=3F80:0000"});
    // Holds in both rows. In the second the value did arrive, but the program can only report that
    // it does not know, and counts 0 fields written.
    QCOMPARE(c.f.sim->get_float(449785), 1.0f);
    // The read after the write.
    QCOMPARE(reads_in(*c.f.sim).last(), QStringLiteral("r449785"));
    QCOMPARE(c.result(QStringLiteral("К1"), "1"), status);
    const auto shown = dialogs::take_shown();
    QCOMPARE(shown.size(), size_t(1));
    QVERIFY2(shown[0].text.contains(box), qPrintable(shown[0].text));
}

void TestConfiguration::restored_kind_reads_configuration() {
    Config c;
    QVERIFY(c.press(c.tab->read_button));
    c.save_to = c.path("device.json");
    c.tab->save_button->click();
    // Changed after the save, so the file still has kind 0 and the restore must write 400079 back.
    c.f.sim->set(400079, 1);  // the instrument now of the other kind
    c.f.sim->set(300028, 3);
    // This value is global to the process and outlives a Config. Set to 0 first, it can be 3 at
    // the end only if the restore fetched it from 300028.
    config::configuration_dev = 0;
    QVERIFY(c.open(c.save_to));
    c.f.sim->clear_log();
    // The kinds differ, so the restore asks first; here every box is accepted.
    dialogs::set_answerer([](const dialogs::Shown &) { return true; });
    QVERIFY(c.press(c.tab->restore_button));
    QVERIFY(writes_in(*c.f.sim).contains(QStringLiteral("400079=0")));
    const QStringList reads = reads_in(*c.f.sim);
    QVERIFY(reads.contains(QStringLiteral("r300028")));
    QCOMPARE(config::configuration_dev.load(), 3);
}

void TestConfiguration::read_all_stops_on_silent_line() {
    Config c;
    c.f.sim->inject(sim::Fault::Silence, -1);
    dialogs::take_shown();
    QVERIFY(c.press(c.tab->read_button));
    // The first read, then the line's re-synchronisation probe that the
    // next fields wait for in vain.
    QCOMPARE(c.f.sim->log().size(), size_t(2));
    // Function 17 is Modbus "Report Server ID", a request that depends on no register.
    QCOMPARE(c.f.sim->log().back().function, uint8_t(17));
    QCOMPARE(c.tab->progress_text->text(),
             QStringLiteral("Чтение остановлено: прибор не отвечает"));
    const auto shown = dialogs::take_shown();
    QCOMPARE(shown.size(), size_t(1));
    // The box counts three requests while the log holds two: a field that waited for the probe in
    // vain counts as unanswered without having been sent.
    QCOMPARE(shown[0].text, QStringLiteral("Прибор не отвечает: 3 запроса подряд без ответа. "
                                           "Чтение остановлено."));
    // What was read before the stop is not kept as a snapshot; a partial one could be saved or
    // compared as if it were whole.
    QVERIFY(!c.tab->last_read().has_value());
}

void TestConfiguration::refused_write_stops_restore() {
    Config c;
    QVERIFY(c.press(c.tab->read_button));
    c.save_to = c.path("device.json");
    c.tab->save_button->click();
    change_instrument(*c.f.sim);
    QVERIFY(c.open(c.save_to));
    c.f.sim->clear_log();
    dialogs::take_shown();
    c.f.sim->inject_at(449427, sim::Fault::Exception, -1);  // К уср. врем. of channel 2
    QVERIFY(c.press(c.tab->restore_button));
    // The refused write is the 16th of the list, index 15. It reached the simulator and stands in
    // the log, hence refused + 1, but only the 15 before it count as written: 3 thermometer
    // settings, 8 doses, К1 and 3 of channel 2.
    const qsizetype refused = kRestoreWrites.indexOf(QStringLiteral("449427=3F00:0000"));
    QCOMPARE(writes_in(*c.f.sim), kRestoreWrites.mid(0, refused + 1));
    const auto shown = dialogs::take_shown();
    QCOMPARE(shown.size(), size_t(1));
    QCOMPARE(shown[0].kind, dialogs::Kind::Error);
    QVERIFY2(shown[0].text.contains(
                 QStringLiteral("Прибор не принял значение поля \"Коэф. уср. врем. пр.\"")),
             qPrintable(shown[0].text));
    QVERIFY(shown[0].text.contains(QStringLiteral("Записано полей: 15")));
    const QString unchecked = QStringLiteral("записано, не проверено: запись остановлена");
    const QString stopped = QStringLiteral("не записано: запись остановлена");
    // Rнн belongs to the very first group and is still unchecked, so reading back waits until the
    // writes are through. A stop leaves all 15 written fields without it.
    QCOMPARE(c.result(QStringLiteral("Rнн, Ом")), unchecked);
    QCOMPARE(c.result(QStringLiteral("Медиана"), "2"), unchecked);
    QCOMPARE(c.result(QStringLiteral("Коэф. уср. врем. пр."), "2"),
             QStringLiteral("не записано: прибор не принял значение"));
    // This field follows the refused one in the same group, and the sampling rate below is in a
    // later group: the stop holds for both.
    QCOMPARE(c.result(QStringLiteral("Коэф. уср. dt"), "2"), stopped);
    QCOMPARE(c.result(QStringLiteral("Частота оцифровки(все каналы)")), stopped);
}

void TestConfiguration::cancel_stops_read() {
    Config c;
    // Slows each answer down, so the read is still under way when the cancel comes.
    c.f.sim->set_delay_ms(40);
    // Not through press(), which would wait for the read to finish.
    c.tab->read_button->click();
    // Cancelling after five requests hits the middle of the read, not its start.
    QVERIFY(QTest::qWaitFor([&] { return c.f.sim->log().size() >= 5; }, 20000));
    QVERIFY(c.tab->cancel_button->isEnabled());
    c.tab->cancel_button->click();
    const size_t at_cancel = c.f.sim->log().size();
    QVERIFY(QTest::qWaitFor([&] { return !c.tab->busy(); }, 20000));
    // The transaction on the line when Отмена came may still finish.
    QVERIFY(c.f.sim->log().size() <= at_cancel + 1);
    QCOMPARE(c.tab->progress_text->text(), QStringLiteral("Чтение отменено"));
    QVERIFY(!c.tab->last_read().has_value());
    // The tab must be ready for a new read after a cancelled one.
    QVERIFY(c.tab->read_button->isEnabled());
}

void TestConfiguration::report_with_differences() {
    Config c;
    QVERIFY(c.press(c.tab->read_button));
    c.save_to = c.path("device.json");
    c.tab->save_button->click();
    QFile f(c.save_to);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QByteArray text = f.readAll();
    f.close();
    // К1 of channel 1 is the first field whose text is "1.00000".
    const qsizetype k1 = text.indexOf("\"label\": \"К1\"");
    QVERIFY(k1 > 0);
    const QByteArray one = "\"text\": \"1.00000\"";
    // Only the text changes; the entry's words still say 3F80 0000. The file opens all the same
    // and the comparison shows 1.25000, so it is the text that counts.
    text.replace(text.indexOf(one, k1), one.size(), "\"text\": \"1.25000\"");
    write_file(c.path("edited.json"), text);
    QVERIFY(c.open(c.path("edited.json")));
    c.tab->compare_device_button->click();
    QVERIFY(c.tab->caption->text().contains(QStringLiteral("Различий: 1")));
    c.tab->only_differences->setChecked(true);
    // Exactly one row is left by the filter, and each column is compared as a whole list, so a
    // second difference would fail here too. Column 4 is the file, column 5 the instrument.
    QCOMPARE(c.column(1), QStringList{"Канал"});
    QCOMPARE(c.column(3), QStringList{"К1"});
    QCOMPARE(c.column(4), QStringList{"1.25000"});
    QCOMPARE(c.column(5), QStringList{"1.00000"});

    c.save_to = c.path("report.pdf");
    c.tab->report_button->click();
    QFile pdf(c.save_to);
    QVERIFY(pdf.open(QIODevice::ReadOnly));
    QVERIFY(pdf.read(5) == "%PDF-");
    // The PDF's text is compressed: its source says what it shows.
    configuration::ReportInfo info;
    // The file goes first, as in the table, so its value is the left one of the two.
    info.comparison = configuration::compare(*c.tab->opened(), *c.tab->last_read());
    info.one_name = QStringLiteral("Файл edited.json");
    info.other_name = QStringLiteral("Прибор");
    const QString html = configuration::report_html(*c.tab->last_read(), info);
    // Searched from the heading on, because К1 also has a row among the settings further up.
    const QString differences = html.mid(html.indexOf(QStringLiteral("Различия")));
    QVERIFY(differences.contains(QStringLiteral("<td>К1</td><td>1.25000</td><td>1.00000</td>")));
    QVERIFY(html.contains(QStringLiteral("ДИС-7xxK")));
    QVERIFY(html.contains(QStringLiteral("<td>Тип датчиков</td><td>Накладные</td>")));
    // Reading, comparing and reporting never write to the instrument. The log must not be empty,
    // otherwise the lack of writes would prove nothing.
    QVERIFY(c.f.sim->log().size() > 0 && writes_in(*c.f.sim).isEmpty());
}

QTEST_MAIN(TestConfiguration)
#include "tst_configuration.moc"
