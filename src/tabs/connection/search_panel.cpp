/*
 * Takes a search from the typed form to a job on the connection's worker and back to the table of
 * found instruments. start() checks the input, lets the connection complete the request and queues
 * the job; while it runs, posted calls feed show_step() and add_found(), and finish() closes the
 * search with the full result. running_ holds from the start until finish(), so one search runs at
 * a time. found_ and the table rows share one index, which lets a selected row be handed back to
 * the connection.
 */
#include "tabs/connection/search_panel.h"

#include <QCheckBox>
#include <QFile>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cmath>

#include "core/checks.h"

namespace {

// Rounds up before splitting, so the seconds part can't reach 60: 59.2 becomes 60 and reads "1 мин
// 00 с", and 64.3 becomes 65 and reads "1 мин 05 с".
QString duration_text(double seconds) {
    const int s = int(std::ceil(seconds));
    if (s < 60) return QStringLiteral("%1 с").arg(s);
    return QStringLiteral("%1 мин %2 с").arg(s / 60).arg(s % 60, 2, 10, QChar(u'0'));
}

// A character other than 'E' or 'O' reads as no parity.
QString parity_text(char parity) {
    switch (parity) {
        case 'E':
            return QStringLiteral("чёт");
        case 'O':
            return QStringLiteral("нечёт");
    }
    return QStringLiteral("нет");
}

// Empty when the text fails either integer check or lies outside 1 to 247. The range is tested
// before the cast, so narrowing to int can't change the number.
std::optional<int> address_in(const QLineEdit *e) {
    const auto v = to_int(e->text());
    if (!is_int(e->text()) || !v || *v < 1 || *v > 247) return std::nullopt;
    return int(*v);
}

}  // namespace

SearchPanel::SearchPanel(Link link, std::vector<int> all_bauds, QWidget *parent)
    : QGroupBox(QStringLiteral("Поиск прибора"), parent),
      link_(std::move(link)),
      all_bauds_(std::move(all_bauds)) {
    // Returns the widget with its own type, so creating, naming and storing it stay one
    // expression.
    const auto named = [](auto *w, const char *name) {
        w->setObjectName(QString::fromLatin1(name));
        return w;
    };
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    auto *range = new QHBoxLayout;
    first = named(new QLineEdit(QStringLiteral("1"), this), "search_first");
    last = named(new QLineEdit(QStringLiteral("247"), this), "search_last");
    range->addWidget(first);
    range->addWidget(new QLabel(QStringLiteral("по"), this));
    range->addWidget(last);
    form->addRow(QStringLiteral("Адреса с"), range);
    wait = named(new QLineEdit(QStringLiteral("0.1"), this), "search_wait");
    form->addRow(QStringLiteral("Ожидание ответа, с"), wait);
    all_speeds =
        named(new QCheckBox(QStringLiteral("Все скорости (иначе выбранная)"), this), "search_all");
    form->addRow(all_speeds);
    stop_at_first =
        named(new QCheckBox(QStringLiteral("Остановить на первом"), this), "search_stop_first");
    form->addRow(stop_at_first);
    layout->addLayout(form);
    first->setToolTip(QStringLiteral("Первый и последний адрес, которые опрашиваются (1–247)"));
    last->setToolTip(first->toolTip());
    wait->setToolTip(
        QStringLiteral("Ожидание ответа на каждом адресе сверх времени передачи кадров, с"));
    all_speeds->setToolTip(QStringLiteral(
        "Отмечено: каждый адрес на всех восьми скоростях, от 1200 до 115200 бит/с.\nНе отмечено: "
        "только на скорости, выбранной в поле «Скорость обмена»."));
    stop_at_first->setToolTip(QStringLiteral("Закончить поиск, как только ответит первый прибор"));

    auto *buttons = new QHBoxLayout;
    start_button = named(new QPushButton(QStringLiteral("Найти"), this), "search_start");
    cancel_button = named(new QPushButton(QStringLiteral("Отмена"), this), "search_cancel");
    // Nothing can be cancelled until start() has queued a job.
    cancel_button->setEnabled(false);
    buttons->addWidget(start_button);
    buttons->addWidget(cancel_button);
    buttons->addStretch();
    layout->addLayout(buttons);

    progress = named(new QProgressBar(this), "search_progress");
    progress->setValue(0);
    layout->addWidget(progress);
    state = named(new QLabel(QStringLiteral(" "), this), "search_state");
    layout->addWidget(state);

    // The column order has to match the cells array in add_found().
    found_table = named(new QTableWidget(0, 4, this), "search_found");
    found_table->setHorizontalHeaderLabels({QStringLiteral("Адрес"), QStringLiteral("Скорость"),
                                            QStringLiteral("Чётность"),
                                            QStringLiteral("Идентификация")});
    found_table->horizontalHeader()->setStretchLastSection(true);
    found_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    found_table->setSelectionMode(QAbstractItemView::SingleSelection);
    found_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(found_table);

    connect(start_button, &QPushButton::clicked, this, &SearchPanel::start);
    // Switched off at once, so one search gets one cancel request. running_ stays true until the
    // job has really ended and finish() runs.
    connect(cancel_button, &QPushButton::clicked, this, [this] {
        cancel_button->setEnabled(false);
        link_.cancel();
    });
    // The row number is used directly as an index into found_. The bound check covers a selection
    // change raised while start() empties the table, because found_ is cleared first.
    connect(found_table, &QTableWidget::itemSelectionChanged, this, [this] {
        const auto rows = found_table->selectionModel()->selectedRows();
        if (rows.isEmpty() || rows.front().row() >= int(found_.size())) return;
        link_.choose(found_[size_t(rows.front().row())], port_);
    });
}

void SearchPanel::start() {
    // A cancelled search still counts as running until finish(), so a new one can't overwrite
    // request_ and found_ under it.
    if (running_) return;
    const auto from = address_in(first), to = address_in(last);
    // Equal ends are accepted and search a single address.
    if (!from || !to || *from > *to) {
        state->setText(QStringLiteral("Неверно введен\nдиапазон адресов"));
        return;
    }
    // Accepts 0.001 s and up, but less than 10 s; the initial 0.1 passes.
    const auto seconds = to_float(wait->text());
    if (!is_float(wait->text()) || !seconds || *seconds < 1e-3 || *seconds >= 10) {
        state->setText(QStringLiteral("Неверно введено\nвремя ожидания ответа"));
        return;
    }
    SearchRequest request;
    // Comes before the panel's own values are filled in, since over_tcp() below depends on the
    // link set here. A refusal returns with the previous results still listed.
    if (const QString refused = link_.prepare(request); !refused.isEmpty()) {
        state->setText(refused);
        return;
    }
    request.first = *from;
    request.last = *to;
    request.wait = *seconds;
    request.stop_at_first = stop_at_first->isChecked();
    // Over TCP the tick has no effect and the speeds set by prepare() stay.
    if (all_speeds->isChecked() && !request.link.over_tcp())
        request.bauds = search_order(all_bauds_);

    // Kept for the later callbacks: show_step() estimates the remaining time from the request, and
    // a selected row passes on the port that was searched, even if another has been chosen since.
    request_ = request;
    port_ = request.port;
    found_.clear();
    found_table->setRowCount(0);
    running_ = true;
    start_button->setEnabled(false);
    cancel_button->setEnabled(true);
    // One step per address and speed: 1 to 247 at eight speeds gives 247 * 8 = 1976.
    progress->setRange(0, (request.last - request.first + 1) * int(request.bauds.size()));
    progress->setValue(0);

    // Shared by the work, which fills it, and the completion call, which reads it after the work
    // has ended.
    auto result = std::make_shared<SearchResult>();
    // The panel outlives the connection's jobs: its owner's runner ends
    // before its widgets go.
    link_.run(
        [this, request, result](const JobRunner::Context &job) {
            SearchHooks hooks;
            // The hooks refer to job, which is valid during the work's call, so they mustn't be
            // kept beyond search_devices(). The posted calls run later and therefore carry copies
            // of the step and the device.
            hooks.cancelled = [&job] { return job.cancelled(); };
            hooks.step = [this, &job](const SearchStep &step) {
                job.post([this, step] { show_step(step); });
            };
            hooks.found = [this, &job](const FoundDevice &device) {
                job.post([this, device] { add_found(device); });
            };
            *result = search_devices(request, hooks);
        },
        [this, result] { finish(*result); });
}

void SearchPanel::show_step(const SearchStep &step) {
    // The text first: whoever follows the progress reads the step's text.
    const QString at = step.baud > 0
                           ? QStringLiteral("Адрес %1, %2 бит/с").arg(step.address).arg(step.baud)
                           : QStringLiteral("Адрес %1").arg(step.address);
    state->setText(QStringLiteral("%1\nосталось около %2")
                       .arg(at, duration_text(seconds_left(request_, step))));
    // step.done has to count in the units of the range set by start(), addresses times speeds.
    progress->setValue(step.done);
}

// An instrument is known by address and speed together: address 16 found at 9600 and again at
// 19200 makes two rows, while a repeat at 9600 is dropped.
void SearchPanel::add_found(const FoundDevice &device) {
    // A job cancelled after it found one drops this post; finish() lists
    // the result's instruments again.
    for (const FoundDevice &known : found_)
        if (known.address == device.address && known.baud == device.baud) return;
    // Stored before the row appears, so a row in the table already has its entry in found_.
    found_.push_back(device);
    const int row = found_table->rowCount();
    found_table->insertRow(row);
    // A gateway's speed is its own.
    const QString speed = device.baud > 0 ? QString::number(device.baud) : QStringLiteral("—");
    const QString cells[] = {QString::number(device.address), speed, parity_text(device.parity),
                             device.identification};
    // The table takes ownership of the items.
    for (int c = 0; c < 4; ++c) found_table->setItem(row, c, new QTableWidgetItem(cells[c]));
}

void SearchPanel::finish(const SearchResult &result) {
    running_ = false;
    start_button->setEnabled(true);
    cancel_button->setEnabled(false);
    // Merged before the texts below are built, because they count found_.
    for (const FoundDevice &device : result.found) add_found(device);
    // A failure outranks a cancel, and instruments found before either stay listed.
    if (!result.failure.isEmpty()) {
        state->setText(result.failure);
    } else if (result.cancelled) {
        state->setText(QStringLiteral("Поиск отменён\nнайдено приборов: %1").arg(found_.size()));
    } else {
        // A search that stops at its first instrument can end short of the maximum, so the bar is
        // filled here. After a failure or a cancel it stays where it was.
        progress->setValue(progress->maximum());
        state->setText(found_.empty() ? QStringLiteral("Прибор не найден")
                                      : QStringLiteral("Найдено приборов: %1").arg(found_.size()));
    }
}
