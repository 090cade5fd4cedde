/*
 * Turns one instrument's list of archive periods into a summary line, coloured grids and a table.
 * show_periods() is the way in: it deletes the previous grids, builds new ones from the same
 * Completeness that it then copies into the list model, and sizes the scroll area to fit them. A
 * grid computes its cells once, on construction, and painting and tips only read them, so new data
 * means new grids. Grids and list share the colour and text functions, and every time is converted
 * as UTC in both directions.
 */
#include "tabs/archive_db/completeness_view.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableView>
#include <QTimeZone>
#include <QToolTip>
#include <QVBoxLayout>

namespace {

const char *const month_names[] = {"Январь", "Февраль", "Март",     "Апрель",  "Май",    "Июнь",
                                   "Июль",   "Август",  "Сентябрь", "Октябрь", "Ноябрь", "Декабрь"};
const char *const weekdays[] = {"Пн", "Вт", "Ср", "Чт", "Пт", "Сб", "Вс"};
// More months than this are a range nobody reads as grids; the list has them all.
constexpr int most_months = 24;
const QColor outside(235, 235, 235);

// Codes 0 and 4 get the days-by-hours grid and 2 the strip of twelve months; any other code falls
// through to the calendar and to dates without an hour.
bool hourly(int archive) {
    return archive == 0 || archive == 4;
}

// Cells are matched to periods by this number exactly. With UTC each day has 24 distinct hours,
// whatever the computer's own time zone does.
int64_t clock_seconds(QDate day, int hour = 0) {
    return QDateTime(day, QTime(hour, 0), QTimeZone::utc()).toSecsSinceEpoch();
}

QDateTime clock_time(int64_t at) {
    return QDateTime::fromSecsSinceEpoch(at, QTimeZone::utc());
}

}  // namespace

QColor period_colour(PeriodState state) {
    switch (state) {
        case PeriodState::stored:
            return {90, 170, 90};
        case PeriodState::absent:
            return {240, 190, 60};
        case PeriodState::never_collected:
            return {215, 60, 50};
    }
    // Reached only by a value outside the three cases; it then looks like a cell with no state.
    return outside;
}

QString period_state_text(PeriodState state) {
    switch (state) {
        case PeriodState::stored:
            return QStringLiteral("сохранена");
        case PeriodState::absent:
            return QStringLiteral("нет в приборе");
        case PeriodState::never_collected:
            return QStringLiteral("не собрана");
    }
    return {};
}

QString period_text(int archive, int64_t start) {
    const QDateTime t = clock_time(start);
    if (archive == 2) return t.toString(QStringLiteral("MM.yyyy"));
    // The hour has to stay here, or the 24 periods of a day would read alike in the list and the
    // tips.
    if (hourly(archive)) return t.toString(QStringLiteral("dd.MM.yyyy HH:mm"));
    return t.toString(QStringLiteral("dd.MM.yyyy"));
}

// Any day of the month will do: it is moved to the 1st, which the day offsets and the weekday of
// the first row count from.
MonthGrid::MonthGrid(const Completeness &c, int archive, QDate month, QWidget *parent)
    : QWidget(parent), archive_(archive), month_(month.year(), month.month(), 1) {
    lay_out(c);
}

void MonthGrid::lay_out(const Completeness &c) {
    // The pointers lead into `c` and last only for this call, so cells copy the state and the
    // error. If two periods share a start, the later one wins.
    std::map<int64_t, const PeriodStatus *> by_start;
    for (const PeriodStatus &p : c.periods) by_start[p.start] = &p;
    const QFontMetrics fm(font());
    label_h_ = fm.height() * 2 + 4;  // the title, then the column labels
    // Reads label_w_, label_h_ and cell_, so each branch below sets its sizes before adding cells.
    // A start with no period leaves the state empty, which means outside the range.
    const auto add = [&](int row, int column, int64_t start) {
        Cell cell;
        cell.start = start;
        if (const auto it = by_start.find(start); it != by_start.end()) {
            cell.state = it->second->state;
            cell.error = it->second->error;
        }
        // One pixel less than the pitch leaves a thin line between neighbours.
        cell.rect = QRect(label_w_ + column * cell_, label_h_ + row * cell_, cell_ - 1, cell_ - 1);
        cells_.push_back(cell);
    };
    if (hourly(archive_)) {
        cell_ = std::max(12, fm.height() - 2);
        columns_ = 24;
        rows_ = month_.daysInMonth();
        label_w_ = fm.horizontalAdvance(QStringLiteral("00")) + 6;
        // Hours between the labelled ones get empty strings, because a label's index is its
        // column.
        for (int h = 0; h < 24; ++h)
            column_labels_ << (h % 3 == 0 ? QString::number(h) : QString());
        for (int d = 1; d <= rows_; ++d) {
            row_labels_ << QString::number(d);
            for (int h = 0; h < 24; ++h) add(d - 1, h, clock_seconds(month_.addDays(d - 1), h));
        }
    } else if (archive_ == 2) {
        cell_ = fm.horizontalAdvance(QStringLiteral("00")) + 10;
        columns_ = 12;
        rows_ = 1;
        label_w_ = 0;
        for (int m = 1; m <= 12; ++m) {
            column_labels_ << QString::number(m);
            add(0, m - 1, clock_seconds(QDate(month_.year(), m, 1)));
        }
    } else {
        cell_ = fm.horizontalAdvance(QStringLiteral("00")) + 12;
        columns_ = 7;
        label_w_ = 0;
        for (const char *d : weekdays) column_labels_ << QString::fromUtf8(d);
        // Blank places before the 1st in a week that starts on Monday. A 31-day month starting on
        // Saturday has lead 5: (5 + 31 + 6) / 7 gives 6 rows, the 1st lands in row 0, column 5,
        // and the 3rd in row 1, column 0.
        const int lead = month_.dayOfWeek() - 1;
        rows_ = (lead + month_.daysInMonth() + 6) / 7;
        for (int d = 0; d < month_.daysInMonth(); ++d)
            add((lead + d) / 7, (lead + d) % 7, clock_seconds(month_.addDays(d)));
    }
}

QSize MonthGrid::sizeHint() const {
    // The title may be wider than the columns, so the hint takes the larger of the two.
    const int title = QFontMetrics(font()).horizontalAdvance(QStringLiteral("Сентябрь 0000"));
    return {std::max(label_w_ + columns_ * cell_, title) + 2, label_h_ + rows_ * cell_ + 2};
}

void MonthGrid::paintEvent(QPaintEvent *) {
    QPainter p(this);
    const QFontMetrics fm(font());
    const QString title = archive_ == 2
                              ? QString::number(month_.year())
                              : QStringLiteral("%1 %2")
                                    .arg(QString::fromUtf8(month_names[month_.month() - 1]))
                                    .arg(month_.year());
    p.drawText(QRect(0, 0, width(), fm.height()), Qt::AlignLeft | Qt::AlignVCenter, title);
    // The box is three cells wide and centred on its column, so a label wider than a narrow cell
    // is not cut off.
    for (int c = 0; c < column_labels_.size(); ++c)
        p.drawText(QRect(label_w_ + c * cell_ - cell_, fm.height() + 2, cell_ * 3, fm.height()),
                   Qt::AlignHCenter | Qt::AlignVCenter, column_labels_[c]);
    for (int r = 0; r < row_labels_.size(); ++r)
        p.drawText(QRect(0, label_h_ + r * cell_, label_w_ - 4, cell_),
                   Qt::AlignRight | Qt::AlignVCenter, row_labels_[r]);
    const bool calendar = !hourly(archive_) && archive_ != 2;
    for (const Cell &cell : cells_) {
        p.fillRect(cell.rect, cell.state ? period_colour(*cell.state) : outside);
        if (!calendar) continue;
        p.drawText(cell.rect, Qt::AlignCenter,
                   QString::number(clock_time(cell.start).date().day()));
    }
}

QString MonthGrid::tip(const Cell &cell) const {
    const QString when = period_text(archive_, cell.start);
    if (!cell.state) return QStringLiteral("%1: вне выбранного диапазона").arg(when);
    QString text = QStringLiteral("%1: %2").arg(when, period_state_text(*cell.state));
    // The error is added only for a period not collected; the list shows it whatever the state.
    if (*cell.state == PeriodState::never_collected && !cell.error.isEmpty())
        text += QStringLiteral("\nПоследняя ошибка: %1").arg(cell.error);
    return text;
}

bool MonthGrid::event(QEvent *event) {
    if (event->type() != QEvent::ToolTip) return QWidget::event(event);
    const auto *help = static_cast<QHelpEvent *>(event);
    // The rectangle is widened by the one-pixel gap, so the tip does not vanish between cells.
    // Passing cell.rect makes Qt hide the tip once the pointer leaves that cell.
    for (const Cell &cell : cells_)
        if (cell.rect.adjusted(0, 0, 1, 1).contains(help->pos())) {
            QToolTip::showText(help->globalPos(), tip(cell), this, cell.rect);
            return true;
        }
    QToolTip::hideText();
    // Ignored, so that Qt can offer the tip request to the parent widget.
    event->ignore();
    return true;
}

// Both fields change inside one reset, so a view never formats the new periods by the old
// archive's rules.
void PeriodListModel::set(Completeness c, int archive) {
    beginResetModel();
    c_ = std::move(c);
    archive_ = archive;
    endResetModel();
}

int PeriodListModel::rowCount(const QModelIndex &parent) const {
    // A table has no children: a valid parent must report no rows.
    return parent.isValid() ? 0 : int(c_.periods.size());
}

int PeriodListModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : 3;
}

QVariant PeriodListModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || size_t(index.row()) >= c_.periods.size()) return {};
    const PeriodStatus &p = c_.periods[size_t(index.row())];
    // The standard delegate paints a colour given as decoration as a small swatch beside the text.
    if (role == Qt::DecorationRole && index.column() == 1) return period_colour(p.state);
    // The tip repeats the cell's text, so an error cut off by the column can still be read.
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
    switch (index.column()) {
        case 0:
            return period_text(archive_, p.start);
        case 1:
            return period_state_text(p.state);
        case 2:
            return p.error;
    }
    return {};
}

QVariant PeriodListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal) return {};
    const char *const titles[] = {"Период", "Состояние", "Ошибка последнего сбора"};
    return section >= 0 && section < 3 ? QString::fromUtf8(titles[section]) : QVariant();
}

CompletenessView::CompletenessView(QWidget *parent) : QWidget(parent) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *top = new QHBoxLayout;
    summary = new QLabel(this);
    summary->setWordWrap(true);
    top->addWidget(summary, 1);
    // The legend: the three states and what lies outside the range.
    for (const auto state :
         {PeriodState::stored, PeriodState::absent, PeriodState::never_collected}) {
        auto *swatch = new QLabel(this);
        swatch->setFixedSize(14, 14);
        // Without this the label would not paint the palette's Window colour set below.
        swatch->setAutoFillBackground(true);
        QPalette pal = swatch->palette();
        pal.setColor(QPalette::Window, period_colour(state));
        swatch->setPalette(pal);
        top->addWidget(swatch);
        top->addWidget(new QLabel(period_state_text(state), this));
    }
    layout->addLayout(top);

    auto *body = new QHBoxLayout;
    scroll_ = new QScrollArea(this);
    scroll_->setWidgetResizable(true);
    // With no horizontal bar, anything wider than the area would be unreachable; show_periods()
    // therefore fixes the width from the grids.
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grids = new QWidget(scroll_);
    // Installs itself on `grids`; clear_grids() and show_periods() fetch it back through
    // grids->layout().
    new QVBoxLayout(grids);
    scroll_->setWidget(grids);
    body->addWidget(scroll_);
    list = new QTableView(this);
    periods = new PeriodListModel(list);
    list->setModel(periods);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->verticalHeader()->hide();
    list->verticalHeader()->setDefaultSectionSize(list->fontMetrics().height() + 6);
    list->horizontalHeader()->setStretchLastSection(true);
    body->addWidget(list, 1);
    layout->addLayout(body, 1);
    show_text(QStringLiteral("Выберите прибор в списке"));
}

void CompletenessView::clear_grids() {
    QLayout *box = grids->layout();
    // takeAt() hands over the item but not its widget, so both are deleted. The trailing stretch
    // has no widget, and deleting null does nothing.
    while (QLayoutItem *item = box->takeAt(0)) {
        delete item->widget();
        delete item;
    }
}

void CompletenessView::show_text(const QString &text) {
    clear_grids();
    // With no periods there is nothing to format, so the archive code 0 has no effect.
    periods->set({}, 0);
    summary->setText(text);
}

void CompletenessView::show_periods(const Completeness &c, int archive, int64_t from, int64_t to) {
    clear_grids();
    summary->setText(
        QStringLiteral("Периодов: %1, сохранено: %2, нет в приборе: %3, не собрано: %4")
            .arg(c.periods.size())
            .arg(c.stored)
            .arg(c.absent)
            .arg(c.never_collected));
    auto *box = static_cast<QVBoxLayout *>(grids->layout());
    const QDate first = clock_time(from).date();
    // `to` is exclusive: a range ending at midnight on 1 March has its last day in February and
    // adds no March grid. An empty range still gives the grid that holds `from`.
    const QDate last = clock_time(std::max(from, to - 1)).date();
    int widest = 0;
    if (archive == 2) {
        // 24 / 12 allows two years: a range from 2020 to 2023 draws 2020 and 2021, each as a full
        // strip.
        for (int y = first.year(); y <= last.year() && y < first.year() + most_months / 12; ++y)
            box->addWidget(new MonthGrid(c, archive, QDate(y, 1, 1), grids));
    } else {
        QDate m(first.year(), first.month(), 1);
        for (int n = 0; m <= last && n < most_months; m = m.addMonths(1), ++n)
            box->addWidget(new MonthGrid(c, archive, m, grids));
    }
    // Must run before addStretch(), since the stretch item's widget() is null.
    for (int i = 0; i < box->count(); ++i)
        widest = std::max(widest, box->itemAt(i)->widget()->sizeHint().width());
    box->addStretch();
    // Room for the vertical bar is reserved even while it is hidden, so its appearance does not
    // cover the grids' right edge.
    scroll_->setFixedWidth(widest + box->contentsMargins().left() + box->contentsMargins().right() +
                           scroll_->verticalScrollBar()->sizeHint().width() +
                           2 * scroll_->frameWidth());
    periods->set(c, archive);
    // Measured from the texts a column can hold, not from every row's cells.
    const QFontMetrics fm(list->font());
    list->setColumnWidth(0, fm.horizontalAdvance(QStringLiteral("00.00.0000 00:00")) + 16);
    // The absent state has the longest of the three texts; the extra 40 pixels leave room for the
    // swatch.
    list->setColumnWidth(1, fm.horizontalAdvance(period_state_text(PeriodState::absent)) + 40);
}
