// The record tables' look: columns as wide as their texts, a tooltip on a
// cell cut at the column limit, "Сохранить архив" at its own size.
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QtTest>
#include <memory>

#include "tabs/archives/archive_model.h"
#include "tabs/archives/archives.h"

namespace {

const QString absent = QStringLiteral("Архивная запись отсутствует");

QList<QStringList> rows_of(std::initializer_list<QStringList> rows) {
    return QList<QStringList>(rows);
}

// Rows given by their texts, for texts no record decodes to.
class TextChunk : public RowChunk {
public:
    explicit TextChunk(QList<QStringList> rows) : rows_(std::move(rows)) {}
    int size() const override { return int(rows_.size()); }
    QStringList cells(int row) const override { return rows_[row]; }

private:
    QList<QStringList> rows_;
};

void append(ArchiveModel *model, QList<QStringList> rows) {
    model->append(
        std::vector<std::shared_ptr<const RowChunk>>{std::make_shared<TextChunk>(std::move(rows))});
}

}  // namespace

class TestArchiveModel : public QObject {
    Q_OBJECT
private slots:
    void init() {
        tab_ = std::make_unique<Tab4>();
        tab_->resize(1250, 700);
        tab_->show();
    }
    void cleanup() { tab_.reset(); }

    void columnsFitTheirTexts_data() {
        QTest::addColumn<int>("subTab");
        QTest::addColumn<QList<QStringList>>("rows");
        QTest::newRow("hourly: absent record")
            << int(SubTab::hourly) << rows_of({QStringList(20, absent)});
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
        tab_->archive_notebook->setCurrentIndex(subTab);
        const Tab4::Panel &p = tab_->panel();
        append(p.model, rows);
        QHeaderView *header = p.table->horizontalHeader();
        const QFontMetrics fm(p.table->font());
        for (int c = 0; c < p.model->columnCount(); ++c) {
            const QString heading = p.model->headerData(c, Qt::Horizontal).toString();
            QVERIFY2(fm.horizontalAdvance(heading) + 12 <= header->sectionSize(c),
                     qPrintable(heading));
            for (int r = 0; r < rows.size(); ++r) {
                const QString text = rows[r][c];
                const QString where =
                    QStringLiteral("row %1, column %2: %3").arg(r).arg(c).arg(text);
                // Room for the cell's margins besides the text.
                QVERIFY2(fm.horizontalAdvance(text) + 12 <= header->sectionSize(c),
                         qPrintable(where));
                QVERIFY2(!p.model->index(r, c).data(Qt::ToolTipRole).isValid(), qPrintable(where));
            }
        }
    }

    void cutCellHasItsTextAsTooltip() {
        const Tab4::Panel &p = tab_->panel();
        const QString endless(200, QChar(u'Ш'));
        append(p.model, {{"1", endless, "0000000000000000b"}});
        QHeaderView *header = p.table->horizontalHeader();
        const QFontMetrics fm(p.table->font());
        QVERIFY(header->sectionSize(1) < fm.horizontalAdvance(endless));
        QVERIFY(header->sectionSize(1) < p.table->viewport()->width());
        QCOMPARE(p.model->index(0, 1).data(Qt::ToolTipRole).toString(), endless);
        QVERIFY(!p.model->index(0, 0).data(Qt::ToolTipRole).isValid());
        QVERIFY(!p.model->index(0, 2).data(Qt::ToolTipRole).isValid());
    }

    // Rows kept as replies in several chunks read back in order, each made
    // from its own record.
    void rowsAcrossChunks() {
        const Tab4::Panel &p = tab_->panel();
        QByteArray present(67, '\0');
        present[3] = char(0x63), present[4] = char(0xDA), present[5] = char(0x38);
        present[6] = char(0x20);  // 01/02/23 10:00:00
        const QByteArray absent_reply = QByteArray::fromHex("01c1020000");
        auto bytes = [](const QByteArray &b) {
            return std::span<const uint8_t>(reinterpret_cast<const uint8_t *>(b.constData()),
                                            size_t(b.size()));
        };
        RecordChunks chunks;
        for (int start : {1, 3}) {
            auto chunk = std::make_shared<RecordChunk>();
            chunk->records = {ArchiveRecord::of(bytes(present), 0, start),
                              ArchiveRecord::of(bytes(absent_reply), 0, start + 1)};
            chunks.push_back(chunk);
        }
        p.model->append(chunks);
        QCOMPARE(p.model->rowCount(), 4);
        for (int r : {0, 2}) {
            QCOMPARE(p.model->index(r, 0).data().toString(), QString::number(r + 1));
            QCOMPARE(p.model->index(r, 1).data().toString(), QStringLiteral("01/02/23 10:00:00"));
            QCOMPARE(p.model->index(r + 1, 0).data().toString(), absent);
        }
        QCOMPARE(p.model->row(3), QStringList(20, absent));
        QVERIFY(p.model->row(4).isEmpty());
    }

    void emptiedTableNarrowsAgain() {
        const Tab4::Panel &p = tab_->panel();
        QHeaderView *header = p.table->horizontalHeader();
        const int empty = header->sectionSize(0);
        append(p.model, {QStringList(20, absent)});
        QVERIFY(header->sectionSize(0) > empty);
        p.model->clear();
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
        QVERIFY(QTest::qWaitForWindowExposed(tab_.get()));
        QCOMPARE(p.save->width(), p.save->sizeHint().width());
    }

private:
    std::unique_ptr<Tab4> tab_;
};

QTEST_MAIN(TestArchiveModel)
#include "tst_archive_model.moc"
