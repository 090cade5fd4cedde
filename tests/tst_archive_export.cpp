#include <sys/resource.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>

#include "core/archive_export.h"
#include "cp1251_oracle.h"

Q_DECLARE_METATYPE(Table)

namespace {

std::span<const uint8_t> span_of(const QByteArray &b) {
    return {reinterpret_cast<const uint8_t *>(b.constData()), size_t(b.size())};
}

QByteArray read_all(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

const char *totals_header =
    "№ записи;Дата/Время;Флаги общих НС;Флаги отказов;"
    "Vplus(1k). м3;Vminus(1k). м3;Тотк(1k);Флаги НС(1k);"
    "Vplus(2k). м3;Vminus(2k). м3;Тотк(2k);Флаги НС(2k);"
    "Vplus(3k). м3;Vminus(3k). м3;Тотк(3k);Флаги НС(3k);"
    "Vplus(4k). м3;Vminus(4k). м3;Тотк(4k);Флаги НС(4k)\r\n";
const char *free_header =
    "№ записи;Дата/Время;Флаги общих НС;Флаги отказов;"
    "Vplus(1k). м3;Vminus(1k). м3;Флаги НС(1k);"
    "Vplus(2k). м3;Vminus(2k). м3;Флаги НС(2k);"
    "Vplus(3k). м3;Vminus(3k). м3;Флаги НС(3k);"
    "Vplus(4k). м3;Vminus(4k). м3;Флаги НС(4k)\r\n";

// Lets a write grow a file only to `bytes`, like a full disk.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &old_);
        old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = old_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, old_handler_);
    }

private:
    rlimit old_{};
    void (*old_handler_)(int) = nullptr;
};

}  // namespace

class TestArchiveExport : public QObject {
    Q_OBJECT

private slots:
    void file_bytes_data() {
        QTest::addColumn<Table>("table");
        QTest::addColumn<ArchiveRows>("rows");
        QTest::addColumn<QString>("text");

        QTest::newRow("totals, never read: header alone")
            << Table::totals << ArchiveRows{} << QString::fromUtf8(totals_header);
        QTest::newRow("mode change") << Table::mode_change
                                     << ArchiveRows{{"1", "01/02/23 10:00:00", "Работа"},
                                                    {"2", "01/02/23 11:30:00", "Настройка"}}
                                     << "№ записи;Время смены;Режим\r\n"
                                        "1;01/02/23 10:00:00;Работа\r\n"
                                        "2;01/02/23 11:30:00;Настройка\r\n";
        QTest::newRow("doser keeps the comma in м3")
            << Table::doser
            << ArchiveRows{{"1", "3", "01/02/23 23:59:00", "02/02/23 00:01:00", "00:02:00", "0.5",
                            "0.499000"}}
            << "№ записи;Индекс дозатора;Время старта дозирования;Время окончания дозирования;"
               "Время дозирования;Значение заданной дозы, м3;Значение измеренной дозы, м3\r\n"
               "1;3;01/02/23 23:59:00;02/02/23 00:01:00;00:02:00;0.5;0.499000\r\n";
        QTest::newRow("abnormal situations")
            << Table::abnormal
            << ArchiveRows{{"1", "01/02/23 10:00:00", "02/02/23 00:01:00", "пропажа питания"}}
            << "№ записи;Время начала НС;Время снятия НС;Номер НС\r\n"
               "1;01/02/23 10:00:00;02/02/23 00:01:00;пропажа питания\r\n";
        QTest::newRow("failures") << Table::failure
                                  << ArchiveRows{{"1", "01/02/23 10:00:00", "01/01/70 00:00:00",
                                                  "-"}}
                                  << "№ записи;Время начала отказа;Время снятия отказа;Отказ\r\n"
                                     "1;01/02/23 10:00:00;01/01/70 00:00:00;-\r\n";
        QTest::newRow("temperature")
            << Table::temperature
            << ArchiveRows{{"1", "01/02/23 10:00:00", "01:01:01", "0000000000010000b", "21.45",
                            "0.00", "-5.99"}}
            << "№ записи;Дата/время;Tпр;Флаги НС;tср, °C;tмин, °C;tмакс, °C\r\n"
               "1;01/02/23 10:00:00;01:01:01;0000000000010000b;21.45;0.00;-5.99\r\n";
        QTest::newRow("fields that need quotes")
            << Table::mode_change << ArchiveRows{{"1", "a;b", "say \"hi\"", "x\r\ny", "plain"}}
            << "№ записи;Время смены;Режим\r\n"
               "1;\"a;b\";\"say \"\"hi\"\"\";\"x\r\ny\";plain\r\n";

        // A free-period read: a present record, then the instrument's
        // "no such record" reply from address 1.
        QByteArray present(51, '\0');
        present[3] = char(0x63), present[4] = char(0xDA), present[5] = char(0x38);
        present[6] = char(0x20);  // 01/02/23 10:00:00
        QByteArray missing = QByteArray::fromHex("01c1033191");
        missing.resize(51, '\0');
        const QString zeros = "0.000000;0.000000;0000000000000000b;";
        const QString absent = QStringList(16, "Архивная запись отсутствует").join(';');
        QTest::newRow("free period with an absent row")
            << Table::free_period
            << ArchiveRows{decode_archive_line(span_of(present), 3, 1).cells,
                           decode_archive_line(span_of(missing), 3, 2).cells}
            << QString::fromUtf8(free_header) +
                   "1;01/02/23 10:00:00;0000000000000000b;0000000000000000b;" + zeros + zeros +
                   zeros + zeros.chopped(1) + "\r\n" + absent + "\r\n";
    }
    void file_bytes() {
        QFETCH(Table, table);
        QFETCH(ArchiveRows, rows);
        QFETCH(QString, text);
        QCOMPARE(export_bytes(table, rows), cp1251_of(text));
    }

    // "№", the Cyrillic letters and "°" as single cp1251 bytes.
    void encoding() {
        const QByteArray bytes = export_bytes(Table::temperature, {});
        QVERIFY(bytes.startsWith(QByteArray::fromHex("b920e7e0efe8f1e8")));  // "№ записи"
        QVERIFY(bytes.contains(QByteArray::fromHex("2c20b043")));            // ", °C"
        QVERIFY(bytes.endsWith("\r\n"));
    }

    void suffix_data() {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("path");
        QTest::newRow("no extension") << "/tmp/archive"
                                      << "/tmp/archive.csv";
        QTest::newRow("csv") << "/tmp/archive.csv"
                             << "/tmp/archive.csv";
        QTest::newRow("another extension") << "/tmp/archive.txt"
                                           << "/tmp/archive.txt";
        QTest::newRow("dot in the folder only") << "/tmp/v1.2/archive"
                                                << "/tmp/v1.2/archive.csv";
    }
    void suffix() {
        QFETCH(QString, chosen);
        QFETCH(QString, path);
        QCOMPARE(with_csv_suffix(chosen), path);
    }

    void save_writes_new_and_replaces_whole() {
        QTemporaryDir dir;
        const QString path = dir.filePath("archive.csv");
        QVERIFY(save_export(path, "first version, long enough\r\n"));
        QCOMPARE(read_all(path), QByteArray("first version, long enough\r\n"));
        QVERIFY(save_export(path, "short\r\n"));
        QCOMPARE(read_all(path), QByteArray("short\r\n"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"archive.csv"});
    }

    void failed_save_keeps_old_file() {
        QTemporaryDir dir;
        const QString path = dir.filePath("archive.csv");
        QVERIFY(save_export(path, "old rows\r\n"));
        {
            FileSizeLimit full_disk(1024);
            QVERIFY(!save_export(path, QByteArray(64 * 1024, 'x')));
        }
        QCOMPARE(read_all(path), QByteArray("old rows\r\n"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"archive.csv"});
        // A folder that does not exist: nothing is created anywhere.
        QVERIFY(!save_export(dir.filePath("no/such/folder/archive.csv"), "x"));
    }

    // Records kept as replies: the file holds the stored ones, in chunk
    // order, under their own row numbers; an absent totals record is not
    // exported.
    void file_from_records() {
        QByteArray present(67, '\0');
        present[3] = char(0x63), present[4] = char(0xDA), present[5] = char(0x38);
        present[6] = char(0x20);  // 01/02/23 10:00:00
        const QByteArray absent = QByteArray::fromHex("01c1020000");
        auto first = std::make_shared<RecordChunk>();
        first->records = {ArchiveRecord::of(span_of(present), 0, 1),
                          ArchiveRecord::of(span_of(absent), 0, 2)};
        auto second = std::make_shared<RecordChunk>();
        second->records = {ArchiveRecord::of(span_of(present), 0, 3)};
        QTemporaryDir dir;
        const QString path = dir.filePath("records.csv");
        QVERIFY(save_export(path, Table::totals, {first, second}));
        const QList<QByteArray> lines = read_all(path).split('\n');
        QCOMPARE(lines.size(), 4);  // header, two rows, nothing after the last CR LF
        QVERIFY(lines[1].startsWith("1;01/02/23 10:00:00;"));
        QVERIFY(lines[2].startsWith("3;01/02/23 10:00:00;"));
        QCOMPARE(read_all(path),
                 export_bytes(Table::totals, {decode_archive_line(span_of(present), 0, 1).cells,
                                              decode_archive_line(span_of(present), 0, 3).cells}));
    }

    // A file of many blocks that cannot be written whole leaves the old one.
    void failed_record_save_keeps_old_file() {
        QByteArray present(67, '\0');
        present[3] = char(0x63);
        auto chunk = std::make_shared<RecordChunk>();
        for (int i = 1; i <= 3000; ++i)
            chunk->records.push_back(ArchiveRecord::of(span_of(present), 0, i));
        QTemporaryDir dir;
        const QString path = dir.filePath("archive.csv");
        QVERIFY(save_export(path, "old rows\r\n"));
        {
            FileSizeLimit full_disk(300 * 1024);
            QVERIFY(!save_export(path, Table::totals, {chunk}));
        }
        QCOMPARE(read_all(path), QByteArray("old rows\r\n"));
        QVERIFY(save_export(path, Table::totals, {chunk}));
        QVERIFY(QFileInfo(path).size() > 300 * 1024);
    }
};

QTEST_GUILESS_MAIN(TestArchiveExport)
#include "tst_archive_export.moc"
