/*
 * Shows the traffic log as a live table whose rows can be filtered, copied and saved. The model
 * keeps sequence numbers, not the entries: it covers the range first_ to last_ and reads an entry
 * from the log when a cell is asked for. While the window is shown, a timer calls fetch(), which
 * has the model drop what the log no longer holds and take the next batch. Under a filter, rows_
 * lists the matching numbers from index head_ on; without one, a row's number is simply first_
 * plus the row.
 */
#include "app/traffic_window.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "core/messages.h"
#include "engine/dialogs.h"
#include "engine/text_cells.h"
#include "line/traffic_text.h"

namespace {
// Often enough to look live, seldom enough that an archive read at 115200
// costs the window a few inserts a second.
constexpr int fetch_ms = 200;
// Log entries looked at in one fetch, before filtering. A backlog of 100,000 takes 100 fetches,
// about 20 seconds, and the window stays responsive between them.
constexpr size_t batch_rows = 1000;
// The filters between runs.
const QString errors_key = QStringLiteral("traffic/errors_only");
const QString tab_key = QStringLiteral("traffic/tab");
}  // namespace

TrafficModel::TrafficModel(traffic::Log &log, QObject *parent)
    : QAbstractTableModel(parent), log_(log) {}

// With first_ 101 and last_ 300 an unfiltered table has 200 rows. An empty range is kept as last_
// = first_ - 1, which gives 0.
int TrafficModel::rowCount(const QModelIndex &parent) const {
    if (parent.isValid()) return 0;
    return int(filter_.all() ? last_ + 1 - first_ : rows_.size() - head_);
}

int TrafficModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : traffic::column_count;
}

uint64_t TrafficModel::seq(int row) const {
    return filter_.all() ? first_ + uint64_t(row) : rows_[head_ + size_t(row)];
}

bool TrafficModel::entry(int row, traffic::Entry &out) const {
    return log_.at(seq(row), out);
}

QVariant TrafficModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::ToolTipRole)) return {};
    // An entry never changes under its sequence number, so the copy holds.
    const uint64_t s = seq(index.row());
    // The cells of one row are usually asked for together, so one copy from the log serves them
    // all. An entry the log has already dropped shows as empty cells until trim() removes its row.
    if (s != cached_seq_) {
        cached_held_ = log_.at(s, cached_);
        cached_seq_ = s;
    }
    if (!cached_held_) return QString();
    if (role == Qt::ToolTipRole) {
        const QString tip = traffic::cell_tip(cached_, index.column());
        return tip.isEmpty() ? QVariant() : tip;
    }
    return traffic::cell_text(cached_, index.column());
}

QVariant TrafficModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    return traffic::column_titles().value(section);
}

// Brings the range up to the oldest entry the log still holds. It must run before new rows are
// taken, so that reading goes on from an entry that exists.
void TrafficModel::trim() {
    const uint64_t held = log_.first_seq();
    if (held <= first_) return;
    size_t drop = 0;
    if (filter_.all())
        drop = size_t(std::min(held, last_ + 1) - first_);
    else
        while (head_ + drop < rows_.size() && rows_[head_ + drop] < held) ++drop;
    if (drop) {
        beginRemoveRows({}, 0, int(drop) - 1);
        if (filter_.all())
            first_ += drop;
        else
            head_ += drop;
        endRemoveRows();
    }
    first_ = held;
    // When the log has run past the whole range, last_ moves up as well: a log starting at 400
    // leaves 400 to 399, empty, and take() goes on from 400.
    last_ = std::max(last_, held - 1);
    // Dropped numbers stay in front of head_ and are erased only once they fill over half of a
    // long list, so an erase moves fewer numbers than it frees and trimming stays cheap.
    if (head_ > 4096 && head_ * 2 > rows_.size()) {
        rows_.erase(rows_.begin(), rows_.begin() + ptrdiff_t(head_));
        head_ = 0;
    }
}

// Takes up to max further log entries and returns true only when rows were added. With last_ at
// 300, max 1000 and the log at 2500, it covers 301 to 1300 and leaves the rest to later calls.
bool TrafficModel::take(size_t max) {
    trim();
    const uint64_t from = last_ + 1;
    const uint64_t to = std::min(log_.last_seq(), last_ + max);
    if (to < from) return false;
    const int first_row = rowCount();
    size_t count = size_t(to - from + 1);
    if (!filter_.all()) {
        batch_.clear();
        log_.select(from, to, filter_, batch_);
        count = batch_.size();
    }
    // Nothing matched, but last_ still advances, so these entries are not searched again.
    // Returning here also avoids announcing an insertion of no rows, which Qt does not allow.
    if (count == 0) {
        last_ = to;
        return false;
    }
    // rowCount() depends on last_ and rows_, so both change only between the begin and end calls.
    // Without a filter batch_ is empty and only last_ adds rows.
    beginInsertRows({}, first_row, first_row + int(count) - 1);
    last_ = to;
    rows_.insert(rows_.end(), batch_.begin(), batch_.end());
    batch_.clear();
    endInsertRows();
    return true;
}

void TrafficModel::clear() {
    beginResetModel();
    first_ = log_.first_seq();
    last_ = first_ - 1;
    rows_ = {};
    head_ = 0;
    endResetModel();
}

// Selects again within the range already taken and adds nothing newer, so a paused window can
// change its filter and still show the same stretch of traffic.
void TrafficModel::set_filter(const traffic::Filter &filter) {
    beginResetModel();
    filter_ = filter;
    first_ = std::max(first_, log_.first_seq());
    last_ = std::max(last_, first_ - 1);
    rows_ = {};
    head_ = 0;
    if (!filter_.all()) log_.select(first_, last_, filter_, rows_);
    endResetModel();
}

TrafficWindow::TrafficWindow(QWidget *parent, traffic::Log &log)
    : QWidget(parent, Qt::Window), log_(log) {
    setWindowTitle(QStringLiteral("Журнал обмена"));
    resize(1100, 600);
    auto *layout = new QVBoxLayout(this);

    stats = new QLabel(this);
    stats->setMinimumHeight(stats->fontMetrics().lineSpacing() * 2 + 4);  // two lines of figures
    layout->addWidget(stats);

    auto *controls = new QHBoxLayout;
    errors_only = new QCheckBox(QStringLiteral("только ошибки"), this);
    tab_filter = new QComboBox(this);
    // The item's data goes straight into the filter as its tab; -1 stands for all tabs.
    tab_filter->addItem(QStringLiteral("Все вкладки"), -1);
    for (int t = 0; t < traffic::tab_count; ++t) tab_filter->addItem(traffic::tab_title(t), t);
    pause = new QPushButton(QStringLiteral("Пауза"), this);
    pause->setCheckable(true);
    clear_button = new QPushButton(QStringLiteral("Очистить"), this);
    save_button = new QPushButton(QStringLiteral("Сохранить"), this);
    controls->addWidget(errors_only);
    controls->addWidget(tab_filter);
    controls->addWidget(pause);
    controls->addWidget(clear_button);
    controls->addWidget(save_button);
    controls->addStretch();
    layout->addLayout(controls);

    model = new TrafficModel(log_, this);
    view = new QTableView(this);
    view->setModel(model);
    draw_plainly(view);
    view->setWordWrap(false);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Fixed row heights: the view never measures 100,000 rows.
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view->verticalHeader()->setDefaultSectionSize(view->fontMetrics().height() + 6);
    view->verticalHeader()->hide();
    view->horizontalHeader()->setStretchLastSection(true);
    const int widths[] = {170, 130, 330, 170, 190, 150, 80, 60, 220};
    for (int c = 0; c < int(std::size(widths)); ++c) view->setColumnWidth(c, widths[c]);
    layout->addWidget(view);

    // The view's own copy takes one cell; a row is wanted whole, frames and all.
    copy_rows = new QAction(QStringLiteral("Копировать"), view);
    copy_rows->setShortcut(QKeySequence::Copy);
    copy_rows->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    view->addAction(copy_rows);
    view->setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(copy_rows, &QAction::triggered, this, &TrafficWindow::copy);

    // Restored before the signals are connected: otherwise ticking the box would run
    // filter_changed() and overwrite the stored tab before it is read.
    restore_filter();
    connect(errors_only, &QCheckBox::toggled, this, &TrafficWindow::filter_changed);
    connect(tab_filter, &QComboBox::currentIndexChanged, this, &TrafficWindow::filter_changed);
    connect(pause, &QPushButton::toggled, this, [this](bool paused) {
        pause->setText(paused ? QStringLiteral("Продолжить") : QStringLiteral("Пауза"));
        if (!paused) fetch();
    });
    connect(clear_button, &QPushButton::clicked, this, &TrafficWindow::clear);
    connect(save_button, &QPushButton::clicked, this, &TrafficWindow::save);

    timer_ = new QTimer(this);
    timer_->setInterval(fetch_ms);
    connect(timer_, &QTimer::timeout, this, &TrafficWindow::fetch);
}

void TrafficWindow::restore_filter() {
    const QSettings settings;
    // Only what the window itself stores counts; anything else is the
    // default.
    errors_only->setChecked(settings.value(errors_key).toString() == QLatin1String("true"));
    bool ok = false;
    const int tab = settings.value(tab_key).toInt(&ok);
    // findData() gives -1 for a tab that is not in the list; max() turns that into item 0, all
    // tabs.
    tab_filter->setCurrentIndex(std::max(0, ok ? tab_filter->findData(tab) : 0));
    model->set_filter({errors_only->isChecked(), tab_filter->currentData().toInt()});
}

void TrafficWindow::filter_changed() {
    const traffic::Filter f{errors_only->isChecked(), tab_filter->currentData().toInt()};
    QScrollBar *bar = view->verticalScrollBar();
    // Read before the reset, which changes the scroll range.
    const bool at_end = bar->value() == bar->maximum();
    model->set_filter(f);
    if (at_end) view->scrollToBottom();
    QSettings settings;
    settings.setValue(errors_key, f.errors_only);
    settings.setValue(tab_key, f.tab);
}

void TrafficWindow::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    timer_->start();
    // Fills the table at once instead of after the first interval. The timer stops while the
    // window is hidden, so there may be a backlog to take.
    fetch();
}

void TrafficWindow::hideEvent(QHideEvent *event) {
    timer_->stop();
    QWidget::hideEvent(event);
}

void TrafficWindow::fetch() {
    stats->setText(traffic::stats_text(log_.stats()));
    // Paused, the window takes nothing, yet it shows only what the ring
    // still holds.
    if (pause->isChecked()) return model->trim();
    // Follow the newest rows only when the user has not scrolled away.
    QScrollBar *bar = view->verticalScrollBar();
    // Has to be read before take(): new rows raise the maximum, and a view at its end would no
    // longer look so.
    const bool at_end = bar->value() == bar->maximum();
    if (model->take(batch_rows) && at_end) view->scrollToBottom();
}

void TrafficWindow::copy() {
    QModelIndexList rows = view->selectionModel()->selectedRows();
    if (rows.isEmpty()) return;
    // The selection need not come in table order, so the rows are sorted to be copied as they are
    // shown. Those whose entry has left the log are skipped.
    std::sort(rows.begin(), rows.end(),
              [](const QModelIndex &a, const QModelIndex &b) { return a.row() < b.row(); });
    QStringList lines;
    traffic::Entry e;
    for (const QModelIndex &row : rows)
        if (model->entry(row.row(), e)) lines << traffic::row_text(e);
    QGuiApplication::clipboard()->setText(lines.join(QLatin1Char('\n')));
}

void TrafficWindow::clear() {
    // The log goes first, because the model restarts from the oldest entry the log holds.
    log_.clear();
    model->clear();
}

void TrafficWindow::save() {
    const QString path = dialogs::save_csv_file_name(this);
    if (path.isEmpty()) return;
    // What the filters show, in the order shown: the job reads it from the
    // ring itself.
    model->trim();
    // Range and filter are copied here, so the job never touches the model, and entries arriving
    // while it runs stay out of the file.
    const uint64_t from = model->first_taken(), to = model->last_taken();
    const traffic::Filter f = model->filter();
    save_button->setEnabled(false);
    // Shared by both callables, since save() returns before they are done: the job fills in the
    // result, and the second one reads it and updates the window.
    auto saved = std::make_shared<bool>(false);
    auto why = std::make_shared<QString>();
    jobs_.submit(
        [path, from, to, f, &log = log_, saved, why](const JobRunner::Context &) {
            *saved = traffic::save_csv(path, log, from, to, f, why.get());
        },
        [this, path, saved, why] {
            save_button->setEnabled(true);
            if (*saved) return dialogs::note(msg::traffic_saved);
            dialogs::save_failed(path, *why, this);
        });
}
