// The record tables' look: columns as wide as their texts, a tooltip on a
// cell cut at the column limit, "Сохранить архив" at its own size.
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "core/archive_export.h"
#include "cp1251_oracle.h"
#include "tabs/archives/archive_model.h"
#include "tabs/archives/archives.h"

namespace {

// The text the model shows in the cells of a record the instrument does not have. The tests
// compare whole rows with it, as QStringList(20, absent).
const QString absent = QStringLiteral("Архивная запись отсутствует");

// A braced list cannot be the right operand of <<, so the data rows pass theirs through here,
// which also gives the test column its exact type.
QList<QStringList> rows_of(std::initializer_list<QStringList> rows) {
    return QList<QStringList>(rows);
}

// Rows given by their texts, for texts no record decodes to.
class TextChunk : public RowChunk {
public:
    // The chunk takes over the rows and hands them back unchanged. stored() is true for each of
    // them, so a TextChunk says nothing about which rows an export keeps.
    explicit TextChunk(QList<QStringList> rows) : rows_(std::move(rows)) {}
    int size() const override { return int(rows_.size()); }
    QStringList cells(int row) const override { return rows_[row]; }
    bool stored(int) const override { return true; }

private:
    QList<QStringList> rows_;
};

// Wraps the rows in a single chunk that the model is given through a shared pointer, so the caller
// need not keep them.
void append(ArchiveModel *model, QList<QStringList> rows) {
    model->append(
        std::vector<std::shared_ptr<const RowChunk>>{std::make_shared<TextChunk>(std::move(rows))});
}

// What a generated reply is meant to be.
enum class Kind { ordinary, absent, exception, unlisted };

// Writes the high byte first and drops the bits above the low 16: 300 = 0x012C becomes 01 2C. Both
// bytes must lie inside the array.
void put_u16(QByteArray &b, int offset, uint32_t v) {
    b[offset] = char(v >> 8);
    b[offset + 1] = char(v);
}
// The high half goes first, so 0x31910000 is laid down as 31 91 00 00.
void put_u32(QByteArray &b, int offset, uint32_t v) {
    put_u16(b, offset, v >> 16);
    put_u16(b, offset + 2, v & 0xFFFF);
}

// A reply of archive `archive` of the given kind, its other bytes random.
QByteArray reply_of(Kind kind, int archive, QRandomGenerator &rng) {
    const Table table = table_of(archive);
    // Archive 3 has the short reply. The last word written for a free-period record starts at
    // offset 49 and so just fits into 51 bytes.
    QByteArray b(archive == 3 ? 51 : 67, '\0');
    if (kind == Kind::exception) {
        // Either five-byte frame overwrites the start of the reply. The length stays the same and
        // the bytes behind the frame stay zero.
        const QByteArray frame = QByteArray::fromHex(rng.bounded(2) ? "01c1033191" : "03c1029051");
        b.replace(0, frame.size(), frame);
        return b;
    }
    // The random fill has to come before the fixed fields, which are then written over it.
    for (char &c : b) c = char(rng.bounded(256));
    b[0] = 1;
    b[1] = 0x41;
    // Times far from the instrument's "no record" markers.
    for (int offset : {3, 7, 11}) put_u32(b, offset, rng.bounded(1000000000u, 2000000000u));
    // This must follow the times: the words at 7, 11 and 13 lie inside the four-byte values just
    // written at 7 and 11. Tables without a case, and the doser, give the same reply for unlisted
    // as for ordinary.
    switch (table) {
        case Table::doser:
            // bounded() leaves out its upper end, so the index is 0 to 254 and 255 stays reserved
            // for an absent record.
            put_u16(b, 23, rng.bounded(255));
            break;
        case Table::abnormal:
            put_u16(b, 11, rng.bounded(3));
            // Situations 0 to 14 are the listed ones; an unlisted reply gets a number from 15 to
            // 65535.
            put_u16(b, 13, kind == Kind::unlisted ? rng.bounded(15, 65536) : rng.bounded(15));
            break;
        case Table::failure:
            put_u16(b, 11, rng.bounded(3));
            // Failure numbers 0 to 3 are listed. The others make exported() answer false for this
            // table.
            put_u16(b, 13, kind == Kind::unlisted ? rng.bounded(4, 65536) : rng.bounded(4));
            break;
        case Table::mode_change:
            // Here the number and the index share one word, so the unlisted range 4 to 254 stops
            // short of 255, which would mean an absent record.
            put_u16(b, 7, kind == Kind::unlisted ? rng.bounded(4, 255) : rng.bounded(4));
            break;
        default:
            break;
    }
    if (kind != Kind::absent) return b;
    // The index 255 where the record has one, else the marker time.
    const int index = table == Table::doser                                 ? 23
                      : table == Table::abnormal || table == Table::failure ? 11
                      : table == Table::mode_change                         ? 7
                                                                            : -1;
    // About half of the absent replies of an indexed table take this way and the rest fall through
    // to the marker time, so both forms of absence get tested.
    if (index >= 0 && rng.bounded(2)) {
        put_u16(b, index, 255);
        return b;
    }
    // The time at offset 3 becomes one of two markers. For the totals and free-period tables the
    // words listed below are zeroed as well, since the random fill would otherwise leave values
    // beside the marker.
    put_u32(b, 3, rng.bounded(2) ? 0x31910000 : 0x90510000);
    if (table == Table::totals)
        for (int offset : {23, 37, 51}) put_u16(b, offset, 0);
    if (table == Table::free_period)
        for (int offset : {21, 23, 35, 37, 49}) put_u16(b, offset, 0);
    return b;
}

// Absent records go to the free-period file only; a failure number the
// instrument does not define is no record at all.
bool exported(Kind kind, Table table) {
    switch (kind) {
        case Kind::ordinary:
            return true;
        case Kind::absent:
        case Kind::exception:
            return table == Table::free_period;
        // The answer is also true for tables that have no such number, because reply_of() gives
        // them an ordinary record for this kind.
        case Kind::unlisted:
            return table != Table::failure;
    }
    return false;
}

}  // namespace

// Each test drives either the real tab or models built by hand. The tab is made anew for every
// test function and data row, so column widths and rows cannot leak from one into the next.
class TestArchiveModel : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this before each test. The fixed size matters to cutCellHasItsTextAsTooltip(),
    // which compares a column with the width of the viewport.
    void init() {
        tab_ = std::make_unique<Tab4>();
        tab_->resize(1250, 700);
        tab_->show();
    }
    // Runs after a failed check too, so the next test does not meet the old tab.
    void cleanup() { tab_.reset(); }

    void columnsFitTheirTexts_data() {
        QTest::addColumn<int>("subTab");
        QTest::addColumn<QList<QStringList>>("rows");
        // A row needs a cell for each column of its table, since the test reads rows[r][c] up to
        // columnCount(): 20 here, 7 for temperature and 16 for the free period.
        QTest::newRow("hourly: absent record")
            << int(SubTab::hourly) << rows_of({QStringList(20, absent)});
        // Short values come first and the long absent text second, so the columns have to grow for
        // a later row.
        QTest::newRow("daily: a record, then an absent one") << int(SubTab::daily)
                                                             << rows_of({{"1",
                                                                          "01/02/23 10:00:00",
                                                                          "0000000000000101b",
                                                                          "1000000000000001b",
                                                                          "0.100000",
                                                                          "12.5",
                                                                          "25:00:00",
                                                                          "0000000000000001b",
                                                                          "3.0",
                                                                          "0.000000",
                                                                          "00:00:59",
                                                                          "0000000000000000b",
                                                                          "123456.789062",
                                                                          "-2.75",
                                                                          "00:00:00",
                                                                          "0000000000000000b",
                                                                          "0.000000",
                                                                          "0.000000",
                                                                          "01:02:05",
                                                                          "1111111111111111b"},
                                                                         QStringList(20, absent)});
        QTest::newRow("abnormal: the longest situation text")
            << int(SubTab::abnormal)
            << rows_of({{"1", "01/02/23 10:00:00", "02/02/23 00:01:00",
                         "ошибка токового выхода 1 - меньше нижнего порога"},
                        {"2", "01/02/23 10:00:00", "-", "превышение максимальной частоты"}});
        QTest::newRow("temperature: absent record")
            << int(SubTab::hourly_temperature) << rows_of({QStringList(7, absent)});
        // 100000002004087734272 is 1e20 as a single-precision float, printed with its 21 digits.
        // It makes a number the widest text of its column.
        QTest::newRow("free period: a big volume")
            << int(SubTab::free_period)
            << rows_of({{"1", "01/02/23 10:00:00", "0000000000000001b", "0000000000000010b",
                         "100000002004087734272.0", "0.25", "0000000000000011b", "2.0", "-1.0",
                         "0000000000000100b", "1.5", "0.000000", "0000000000000101b", "7.0", "8.0",
                         "0000000100000000b"}});
    }
    void columnsFitTheirTexts() {
        QFETCH(int, subTab);
        QFETCH(QList<QStringList>, rows);
        // panel() takes no sub-tab, so the page has to be switched before the panel is fetched.
        // The SubTab values serve as page indexes.
        tab_->archive_notebook->setCurrentIndex(subTab);
        const Tab4::Panel &p = tab_->panel();
        append(p.model, rows);
        QHeaderView *header = p.table->horizontalHeader();
        const QFontMetrics fm(p.table->font());
        for (int c = 0; c < p.model->columnCount(); ++c) {
            const QString heading = p.model->headerData(c, Qt::Horizontal).toString();
            // The heading needs room as well: a column of short values must not become narrower
            // than its title.
            QVERIFY2(fm.horizontalAdvance(heading) + 12 <= header->sectionSize(c),
                     qPrintable(heading));
            for (int r = 0; r < rows.size(); ++r) {
                const QString text = rows[r][c];
                const QString where =
                    QStringLiteral("row %1, column %2: %3").arg(r).arg(c).arg(text);
                // Room for the cell's margins besides the text.
                QVERIFY2(fm.horizontalAdvance(text) + 12 <= header->sectionSize(c),
                         qPrintable(where));
                // A text that fits must give an invalid QVariant, since a tooltip is meant for cut
                // cells alone.
                QVERIFY2(!p.model->index(r, c).data(Qt::ToolTipRole).isValid(), qPrintable(where));
            }
        }
    }

    void cutCellHasItsTextAsTooltip() {
        const Tab4::Panel &p = tab_->panel();
        // 200 wide letters exceed the column limit in the font used, which the first check below
        // confirms before the tooltip is looked at.
        const QString endless(200, QChar(u'Ш'));
        append(p.model, {{"1", endless, "0000000000000000b"}});
        QHeaderView *header = p.table->horizontalHeader();
        const QFontMetrics fm(p.table->font());
        QVERIFY(header->sectionSize(1) < fm.horizontalAdvance(endless));
        // The limit keeps one endless text from filling the whole visible table.
        QVERIFY(header->sectionSize(1) < p.table->viewport()->width());
        QCOMPARE(p.model->index(0, 1).data(Qt::ToolTipRole).toString(), endless);
        // The neighbours in the same row are not cut, so the tooltip depends on the cell and not
        // on its row.
        QVERIFY(!p.model->index(0, 0).data(Qt::ToolTipRole).isValid());
        QVERIFY(!p.model->index(0, 2).data(Qt::ToolTipRole).isValid());
    }

    // Rows kept as replies in several chunks read back in order, each made
    // from its own record.
    void rowsAcrossChunks() {
        const Tab4::Panel &p = tab_->panel();
        QByteArray present(67, '\0');
        // Bytes 3 to 6 hold seconds since 1970, high byte first: 0x63DA3820 = 1675245600.
        present[3] = char(0x63), present[4] = char(0xDA), present[5] = char(0x38);
        present[6] = char(0x20);  // 01/02/23 10:00:00
        const QByteArray absent_reply = QByteArray::fromHex("01c1020000");
        // The span borrows the bytes and owns nothing, so the array must outlive its use.
        auto bytes = [](const QByteArray &b) {
            return std::span<const uint8_t>(reinterpret_cast<const uint8_t *>(b.constData()),
                                            size_t(b.size()));
        };
        RecordChunks chunks;
        // Two chunks of two records, numbered 1, 2 and 3, 4. The number given to
        // ArchiveRecord::of() is what column 0 shows.
        for (int start : {1, 3}) {
            auto chunk = std::make_shared<RecordChunk>();
            chunk->records = {ArchiveRecord::of(bytes(present), 0, start),
                              ArchiveRecord::of(bytes(absent_reply), 0, start + 1)};
            chunks.push_back(chunk);
        }
        p.model->append(chunks);
        QCOMPARE(p.model->rowCount(), 4);
        // Rows 0 and 2 are the first of their chunks. A wrong step from one chunk to the next
        // would show the number 1 again or an absent text in row 2.
        for (int r : {0, 2}) {
            QCOMPARE(p.model->index(r, 0).data().toString(), QString::number(r + 1));
            QCOMPARE(p.model->index(r, 1).data().toString(), QStringLiteral("01/02/23 10:00:00"));
            QCOMPARE(p.model->index(r + 1, 0).data().toString(), absent);
        }
        QCOMPARE(p.model->row(3), QStringList(20, absent));
        // Row 4 is one past the end and must give an empty list.
        QVERIFY(p.model->row(4).isEmpty());
    }

    // Every archive, random records of every kind: the file holds exactly
    // the rows the table shows for the records that are stored.
    void exportedRowsAreTheStoredRowsShown() {
        const quint32 seed = qEnvironmentVariableIsSet("ARCHIVE_SEED")
                                 ? quint32(qEnvironmentVariableIntValue("ARCHIVE_SEED"))
                                 : QRandomGenerator::global()->generate();
        qInfo("ARCHIVE_SEED=%u", seed);
        // One generator serves the whole loop, so the records of an archive depend on what was
        // drawn for the archives before it.
        QRandomGenerator rng(seed);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QFont font = tab_->font();
        for (int archive = 0; archive < archive_count; ++archive) {
            const Table table = table_of(archive);
            const QString where = QStringLiteral("seed %1, archive %2").arg(seed).arg(archive);
            // Grows together with the records and holds one flag for each. Its size before the
            // push, plus one, is the record's number, which runs from 1 to 160 across the four
            // chunks.
            std::vector<bool> expected;
            RecordChunks chunks;
            for (int c = 0; c < 4; ++c) {
                auto chunk = std::make_shared<RecordChunk>();
                for (int i = 0; i < 40; ++i) {
                    // The cast relies on Kind having exactly four values, 0 to 3.
                    const Kind kind = Kind(rng.bounded(4));
                    const QByteArray b = reply_of(kind, archive, rng);
                    chunk->records.push_back(ArchiveRecord::of(
                        {reinterpret_cast<const uint8_t *>(b.constData()), size_t(b.size())},
                        archive, int(expected.size()) + 1));
                    expected.push_back(exported(kind, table));
                }
                chunks.push_back(chunk);
            }
            ArchiveModel model(table_headings(table), font);
            model.append(chunks);
            // The model keeps rows that the export leaves out, so the count covers all 160
            // records.
            QCOMPARE(model.rowCount(), int(expected.size()));

            // The expected file is built from the model's rows and encoded by cp1251_of(), while
            // save_export() below works from the chunks. The two ways must meet byte for byte.
            QByteArray file = cp1251_of(export_header(table).join(u';')) + "\r\n";
            for (int r = 0; r < model.rowCount(); ++r) {
                QVERIFY2(model.stored(r) == expected[size_t(r)],
                         qPrintable(where + QStringLiteral(", row %1").arg(r)));
                if (!expected[size_t(r)]) continue;
                const QStringList cells = model.row(r);
                // Cells are joined without quoting, so a semicolon inside one would shift the
                // columns of its line.
                QVERIFY2(!cells.join(QString()).contains(u';'), qPrintable(where));
                file += cp1251_of(cells.join(u';')) + "\r\n";
            }
            const QString path = dir.filePath(QStringLiteral("a%1.csv").arg(archive));
            QVERIFY2(save_export(path, table, chunks), qPrintable(where));
            QFile saved(path);
            QVERIFY(saved.open(QIODevice::ReadOnly));
            const QByteArray got = saved.readAll();
            // The files are compared line by line only when they differ, so that the message names
            // the first wrong line. Read as Latin-1, its Cyrillic letters appear as other
            // characters.
            if (got != file) {
                const auto lines = [](const QByteArray &b) { return b.split('\n'); };
                const auto g = lines(got), e = lines(file);
                for (qsizetype i = 0; i < std::min(g.size(), e.size()); ++i)
                    QVERIFY2(
                        g[i] == e[i],
                        qPrintable(
                            where +
                            QStringLiteral(", line %1: %2").arg(i).arg(QString::fromLatin1(g[i]))));
                // Reached when the common lines agree and one file is merely longer.
                QCOMPARE(g.size(), e.size());
            }
        }
    }

    // A chunk measured on the worker sizes the columns exactly as its rows
    // would one by one: per column the first of the longest texts.
    void measuredChunksSizeColumnsAsTheirRows() {
        QRandomGenerator rng(QRandomGenerator::global()->generate());
        const QFont font = tab_->font();
        for (int archive = 0; archive < archive_count; ++archive) {
            const Table table = table_of(archive);
            RecordChunks measured;
            std::vector<std::shared_ptr<const RowChunk>> texts;
            for (int c = 0; c < 3; ++c) {
                auto chunk = std::make_shared<RecordChunk>();
                QList<QStringList> rows;
                for (int i = 0; i < 30; ++i) {
                    const QByteArray b = reply_of(Kind(rng.bounded(4)), archive, rng);
                    // The number runs on across the chunks: c = 2, i = 29 gives 90.
                    chunk->records.push_back(ArchiveRecord::of(
                        {reinterpret_cast<const uint8_t *>(b.constData()), size_t(b.size())},
                        archive, c * 30 + i + 1));
                    rows.append(chunk->records.back().cells());
                }
                // The simple reference way: walk the rows in order and replace a column's text
                // only by a strictly longer one, so of "12.5" and "-2.7" the earlier stays. Length
                // counts characters, not pixels.
                QStringList first_longest;
                for (const QStringList &row : rows)
                    for (qsizetype k = 0; k < row.size(); ++k) {
                        // A row longer than those before it opens a new column here; the
                        // comparison that follows then finds the text equal to itself.
                        if (k == first_longest.size()) first_longest.append(row[k]);
                        if (row[k].size() > first_longest[k].size()) first_longest[k] = row[k];
                    }
                // Asked before and after measure(), since measuring may save work but must not
                // change the answer.
                QCOMPARE(chunk->longest_cells(), first_longest);
                chunk->measure();
                QCOMPARE(chunk->longest_cells(), first_longest);
                measured.push_back(chunk);
                texts.push_back(std::make_shared<TextChunk>(rows));
            }
            // The same texts reach one model as measured records and the other as plain rows.
            // Equal widths mean that the choice of the longest text does not depend on the kind of
            // chunk.
            ArchiveModel by_chunk(table_headings(table), font), by_row(table_headings(table), font);
            by_chunk.append(measured);
            by_row.append(texts);
            for (int c = 0; c < by_row.columnCount(); ++c)
                QCOMPARE(by_chunk.column_width(c), by_row.column_width(c));
        }
    }

    void emptiedTableNarrowsAgain() {
        const Tab4::Panel &p = tab_->panel();
        QHeaderView *header = p.table->horizontalHeader();
        // The width of the empty table is taken first, as it depends on the font and the heading.
        const int empty = header->sectionSize(0);
        append(p.model, {QStringList(20, absent)});
        QVERIFY(header->sectionSize(0) > empty);
        p.model->clear();
        // Clearing must also forget the widest text seen; a width that could only grow would fail
        // here.
        QCOMPARE(header->sectionSize(0), empty);
    }

    void saveButtonKeepsItsSize_data() {
        QTest::addColumn<int>("subTab");
        QTest::newRow("hourly") << int(SubTab::hourly);
        QTest::newRow("free period") << int(SubTab::free_period);
        QTest::newRow("doser") << int(SubTab::doser);
    }
    void saveButtonKeepsItsSize() {
        QFETCH(int, subTab);
        tab_->archive_notebook->setCurrentIndex(subTab);
        const Tab4::Panel &p = tab_->panel();
        // The button's width is meaningful once the window is on screen and its layout has run.
        QVERIFY(QTest::qWaitForWindowExposed(tab_.get()));
        QCOMPARE(p.save->width(), p.save->sizeHint().width());
    }

private:
    // Owned here, created by init() and destroyed by cleanup().
    std::unique_ptr<Tab4> tab_;
};

// The tab is made of widgets, so the test needs a full application object. The .moc file is
// included because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestArchiveModel)
#include "tst_archive_model.moc"
