// A numeric column of one instrument's records over the period, drawn with
// the trend's line data: a period without a record breaks the line rather
// than joining its neighbours across the gap.
#pragma once

#include <QList>
#include <QPointF>
#include <QWidget>
#include <memory>
#include <vector>

#include "engine/archive_query.h"

class QChart;
class QComboBox;
class QDateTimeAxis;
class QLineSeries;
class QValueAxis;

class RecordChart : public QWidget {
    Q_OBJECT
public:
    explicit RecordChart(QWidget *parent = nullptr);

    // Rows of `archive`; its numeric columns become the choice.
    void set(std::shared_ptr<const DbRecordChunk> rows, int archive);
    // The unbroken runs of the chosen column, x in ms of the instrument's
    // clock read as local time (as the axis shows it).
    const std::vector<QList<QPointF>> &runs() const { return runs_; }

    QComboBox *column = nullptr;
    QChart *chart = nullptr;

private:
    void draw();

    std::shared_ptr<const DbRecordChunk> rows_;
    int archive_ = 0;
    std::vector<int> numeric_;  // the table's column of each choice
    QString wanted_;            // the column the engineer chose last
    std::vector<QList<QPointF>> runs_;
    QDateTimeAxis *x_ = nullptr;
    QValueAxis *y_ = nullptr;
    std::vector<QLineSeries *> series_;
};
