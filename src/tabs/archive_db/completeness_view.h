// What is stored of one instrument's periodic archive in a range: a month
// grid (days by hours for an hourly archive, a calendar for a daily one, the
// year's months for a monthly one), each period coloured by its state with
// a legend and tips, and the same periods as a list.
#pragma once

#include <QAbstractTableModel>
#include <QDate>
#include <QWidget>
#include <map>
#include <optional>

#include "engine/completeness.h"

class QLabel;
class QScrollArea;
class QTableView;

// A state's colour and its name in the legend.
QColor period_colour(PeriodState state);
QString period_state_text(PeriodState state);

// One month (or, for a monthly archive, one year) of periods.
class MonthGrid : public QWidget {
    Q_OBJECT
public:
    MonthGrid(const Completeness &c, int archive, QDate month, QWidget *parent = nullptr);

    // The period a cell stands for, and its state (none: outside the range).
    struct Cell {
        QRect rect;
        int64_t start = 0;
        std::optional<PeriodState> state;
        QString error;
    };
    const std::vector<Cell> &cells() const { return cells_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    void lay_out(const Completeness &c);
    QString tip(const Cell &cell) const;

    int archive_;
    QDate month_;
    std::vector<Cell> cells_;
    QStringList row_labels_, column_labels_;
    int label_w_ = 0, label_h_ = 0, cell_ = 0, rows_ = 0, columns_ = 0;
};

class PeriodListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit PeriodListModel(QObject *parent = nullptr) : QAbstractTableModel(parent) {}
    void set(Completeness c, int archive);
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    Completeness c_;
    int archive_ = 0;
};

// The page: a summary line, the months' grids with the legend, the list.
class CompletenessView : public QWidget {
    Q_OBJECT
public:
    explicit CompletenessView(QWidget *parent = nullptr);
    void show_periods(const Completeness &c, int archive, int64_t from, int64_t to);
    // Shown instead of the periods: not periodic, no instrument, an error.
    void show_text(const QString &text);

    QLabel *summary = nullptr;
    QWidget *grids = nullptr;  // holds one MonthGrid per month
    QTableView *list = nullptr;
    PeriodListModel *periods = nullptr;

private:
    void clear_grids();
    QScrollArea *scroll_ = nullptr;
};

// A period's start as the archive tab writes its time.
QString period_text(int archive, int64_t start);
