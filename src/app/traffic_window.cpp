#include "app/traffic_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include "core/archive_export.h"
#include "core/messages.h"
#include "engine/dialogs.h"
#include "line/traffic_text.h"

namespace {
// Often enough to look live, seldom enough that an archive read at 115200
// costs the window a few inserts a second.
constexpr int fetch_ms = 200;
constexpr size_t batch_rows = 1000;
}  // namespace

TrafficModel::TrafficModel(size_t capacity, QObject *parent)
    : QAbstractTableModel(parent), capacity_(capacity) {}

int TrafficModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

int TrafficModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : traffic::column_count;
}

QVariant TrafficModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || role != Qt::DisplayRole) return {};
    return traffic::cell_text(rows_[size_t(index.row())], index.column());
}

QVariant TrafficModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    return traffic::column_titles().value(section);
}

void TrafficModel::append(std::vector<traffic::Entry> batch) {
    if (batch.empty()) return;
    const size_t total = rows_.size() + batch.size();
    if (total > capacity_) {
        const size_t drop = std::min(rows_.size(), total - capacity_);
        if (drop) {
            beginRemoveRows({}, 0, int(drop) - 1);
            rows_.erase(rows_.begin(), rows_.begin() + ptrdiff_t(drop));
            endRemoveRows();
        }
        if (batch.size() > capacity_)
            batch.erase(batch.begin(), batch.end() - ptrdiff_t(capacity_));
    }
    const int first = int(rows_.size());
    beginInsertRows({}, first, first + int(batch.size()) - 1);
    rows_.insert(rows_.end(), batch.begin(), batch.end());
    endInsertRows();
}

void TrafficModel::clear() {
    beginResetModel();
    rows_.clear();
    endResetModel();
}

void TrafficFilter::set_errors_only(bool on) {
    errors_only_ = on;
    invalidateFilter();
}

void TrafficFilter::set_tab(int tab) {
    tab_ = tab;
    invalidateFilter();
}

bool TrafficFilter::filterAcceptsRow(int row, const QModelIndex &) const {
    const auto &e = static_cast<const TrafficModel *>(sourceModel())->entry(row);
    if (errors_only_ && !traffic::is_failure(e.result)) return false;
    return tab_ < 0 || e.tab == tab_;
}

TrafficWindow::TrafficWindow(QWidget *parent) : QWidget(parent, Qt::Window) {
    setWindowTitle(QStringLiteral("Журнал обмена"));
    resize(1100, 600);
    auto *layout = new QVBoxLayout(this);

    stats = new QLabel(this);
    stats->setMinimumHeight(stats->fontMetrics().lineSpacing() * 2 + 4);  // two lines of figures
    layout->addWidget(stats);

    auto *controls = new QHBoxLayout;
    errors_only = new QCheckBox(QStringLiteral("только ошибки"), this);
    tab_filter = new QComboBox(this);
    tab_filter->addItem(QStringLiteral("Все вкладки"), -1);
    for (int t = 0; t < 10; ++t) tab_filter->addItem(traffic::tab_title(t), t);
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

    model = new TrafficModel(traffic::log().capacity(), this);
    filter = new TrafficFilter(this);
    filter->setSourceModel(model);
    view = new QTableView(this);
    view->setModel(filter);
    view->setWordWrap(false);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Fixed row heights: the view never measures 100,000 rows.
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view->verticalHeader()->setDefaultSectionSize(view->fontMetrics().height() + 6);
    view->verticalHeader()->hide();
    view->horizontalHeader()->setStretchLastSection(true);
    const int widths[] = {170, 130, 200, 170, 190, 150, 80, 60, 220};
    for (int c = 0; c < int(std::size(widths)); ++c) view->setColumnWidth(c, widths[c]);
    layout->addWidget(view);

    connect(errors_only, &QCheckBox::toggled, filter, &TrafficFilter::set_errors_only);
    connect(tab_filter, &QComboBox::currentIndexChanged, this,
            [this] { filter->set_tab(tab_filter->currentData().toInt()); });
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

void TrafficWindow::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    timer_->start();
    fetch();
}

void TrafficWindow::hideEvent(QHideEvent *event) {
    timer_->stop();
    QWidget::hideEvent(event);
}

void TrafficWindow::fetch() {
    stats->setText(traffic::stats_text(traffic::log().stats()));
    if (pause->isChecked()) return;
    auto batch = traffic::log().since(shown_seq_, batch_rows);
    if (batch.empty()) return;
    shown_seq_ = batch.back().seq;
    // Follow the newest rows only when the user has not scrolled away.
    QScrollBar *bar = view->verticalScrollBar();
    const bool at_end = bar->value() == bar->maximum();
    model->append(std::move(batch));
    if (at_end) view->scrollToBottom();
}

void TrafficWindow::clear() {
    traffic::log().clear();
    shown_seq_ = traffic::log().last_seq();
    model->clear();
}

void TrafficWindow::save() {
    const QString path = dialogs::save_csv_file_name(this);
    if (path.isEmpty()) return;
    // What the filters show, in the order shown.
    std::vector<traffic::Entry> rows;
    rows.reserve(size_t(filter->rowCount()));
    for (int r = 0; r < filter->rowCount(); ++r)
        rows.push_back(model->entry(filter->mapToSource(filter->index(r, 0)).row()));
    save_button->setEnabled(false);
    auto saved = std::make_shared<bool>(false);
    jobs_.submit(
        [path, rows = std::move(rows), saved](const JobRunner::Context &) {
            *saved = save_export(path, traffic::csv_bytes(rows));
        },
        [this, saved] {
            save_button->setEnabled(true);
            if (*saved) return dialogs::note(msg::traffic_saved);
            dialogs::error(msg::error_title, msg::save_failed, this);
        });
}
