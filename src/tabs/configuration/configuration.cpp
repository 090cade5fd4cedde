/*
 * Builds the tab and runs its work: reading the instrument, loading and saving files, comparing,
 * restoring and reporting. Long work goes to jobs_ as a pair of functions, one for the worker and
 * one that shows the result afterwards, with shared pointers carrying data between them. Two
 * snapshots are kept, the last complete read and the last opened file, and they decide which
 * buttons are enabled. Results reach the table as a View, which refill() can draw again when the
 * filter changes. A new read, an opened file or a finished restore drops the kept comparison.
 */
#include "tabs/configuration/configuration.h"

#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <chrono>
#include <memory>

#include "core/messages.h"
#include "engine/dialogs.h"
#include "line/config.h"
#include "tabs/configuration/config_plan.h"
#include "tabs/configuration/config_read.h"
#include "tabs/configuration/config_report.h"
#include "tabs/configuration/config_restore.h"
#include "tabs/shared_lists.h"
#include "tabs/system_settings/system_settings_map.h"

#ifndef FLOW_VERSION
// Used when the build sets no FLOW_VERSION; the text ends up in the header of each snapshot read
// from the instrument.
#define FLOW_VERSION "unknown"
#endif

using namespace configuration;

namespace {

const QStringList json_filters{dialogs::filter::json, dialogs::filter::all};

// The code comes from the instrument or from a file, so it is checked before it indexes the list.
// A code of -1, or one past the end, gives "не прочитан".
QString kind_text(int code) {
    if (code >= 0 && code < int(std::size(configuration_device_list)))
        return QString::fromUtf8(configuration_device_list[code]);
    return QStringLiteral("не прочитан");
}

// Counts what channels_of makes of the number instead of using the number itself. Captions and the
// check in restore() both go through here, so they speak of the same count.
int channel_count(int count) {
    return int(channels_of(count).size());
}

// Fields that belong to no channel have 0 here and get an empty cell.
QString channel_text(int channel) {
    return channel > 0 ? QString::number(channel) : QString();
}

}  // namespace

// The order of creation matters at the end: set_busy() touches every button, so it is called once
// they all exist.
TabConfiguration::TabConfiguration(std::function<QString()> identification, QWidget *parent)
    : QWidget(parent), identification_(std::move(identification)) {
    auto *page = new QVBoxLayout(this);
    auto *buttons = new QHBoxLayout;
    // Captures the layout pointer by reference. When `buttons` is pointed at a second row further
    // down, the same helper fills that row without being told.
    const auto button = [&](const char *title, const char *name,
                            void (TabConfiguration::*click)()) {
        auto *b = new QPushButton(QString::fromUtf8(title), this);
        b->setObjectName(QString::fromLatin1(name));
        // The click arrives with a bool that the methods do not take, so a lambda drops it and
        // calls the member through its pointer.
        connect(b, &QPushButton::clicked, this, [this, click] { (this->*click)(); });
        buttons->addWidget(b);
        return b;
    };
    read_button = button("Считать всё", "read_all", &TabConfiguration::read_all);
    cancel_button = button("Отмена", "cancel", &TabConfiguration::cancel);
    save_button = button("Сохранить…", "save_file", &TabConfiguration::save_file);
    open_button = button("Открыть…", "open_file", &TabConfiguration::open_file);
    // Two rows: eight buttons in one are wider than a 1024-pixel screen.
    buttons->addStretch();
    page->addLayout(buttons);
    // From here the helper above adds to this new row.
    buttons = new QHBoxLayout;
    compare_device_button = button("Сравнить с прибором", "compare_with_device",
                                   &TabConfiguration::compare_with_device);
    compare_file_button =
        button("Сравнить с файлом…", "compare_with_file", &TabConfiguration::compare_with_file);
    restore_button = button("Записать в прибор", "restore", &TabConfiguration::restore);
    report_button = button("Отчёт", "report", &TabConfiguration::report);
    const std::pair<QPushButton *, const char *> tips[] = {
        {read_button, "Считать из прибора все настройки всех вкладок (без часов и команд)"},
        {cancel_button, "Прервать чтение или запись перед следующим запросом"},
        {save_button, "Сохранить последнее считанное в файл конфигурации"},
        {open_button, "Открыть файл конфигурации; в прибор ничего не отправляется"},
        {compare_device_button, "Показать открытый файл рядом с последним считанным из прибора"},
        {compare_file_button, "Показать открытый файл рядом со вторым файлом"},
        {restore_button,
         "Записать открытый файл в прибор: только группы, значения которых отличаются"},
        {report_button, "Отчёт о конфигурации в файл PDF"},
    };
    for (const auto &[b, tip] : tips) b->setToolTip(QString::fromUtf8(tip));
    buttons->addStretch();
    page->addLayout(buttons);

    auto *status = new QHBoxLayout;
    progress = new QProgressBar(this);
    // A range of 0 to 0 would make QProgressBar show its moving busy indicator, so an idle bar
    // gets 0 to 1.
    progress->setRange(0, 1);
    progress->setValue(0);
    progress->setTextVisible(false);
    progress->setFixedWidth(300);
    progress_text = new QLabel(this);
    // Room for five-digit counts is reserved at once, so the layout does not shift as the numbers
    // grow.
    progress_text->setMinimumWidth(
        progress_text->fontMetrics().horizontalAdvance(QStringLiteral("Чтение 00000 из 00000")));
    only_differences = new QCheckBox(QStringLiteral("Только различия"), this);
    connect(only_differences, &QCheckBox::toggled, this, [this] { refill(); });
    status->addWidget(progress);
    status->addWidget(progress_text);
    status->addStretch();
    status->addWidget(only_differences);
    page->addLayout(status);

    caption = new QLabel(this);
    caption->setWordWrap(true);
    page->addWidget(caption);
    table = new QTableWidget(this);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->verticalHeader()->setVisible(false);
    table->horizontalHeader()->setStretchLastSection(true);
    // Widths from the first rows: a refill of every field stays short.
    table->horizontalHeader()->setResizeContentsPrecision(40);
    page->addWidget(table);
    // Sets the starting state: with nothing read or opened, saving, restoring and comparing with
    // the instrument are off, and so is cancelling.
    set_busy(false);
}

TabConfiguration::~TabConfiguration() = default;

// The loop sets the general state and the lines after it narrow it for buttons that need data.
// Since that depends on read_ and opened_, this has to be called again whenever either gets its
// first value, even if the busy state stays the same.
void TabConfiguration::set_busy(bool on) {
    busy_ = on;
    for (QPushButton *b : {read_button, save_button, open_button, compare_device_button,
                           compare_file_button, restore_button, report_button})
        b->setEnabled(!on);
    save_button->setEnabled(!on && read_.has_value());
    // Both sides are needed here, the file and the last read. Comparing with a file stays enabled
    // and checks for itself when clicked.
    compare_device_button->setEnabled(!on && read_ && opened_);
    restore_button->setEnabled(!on && opened_.has_value());
    cancel_button->setEnabled(on);
}

// The returned function runs on the worker and holds the job's context by reference, so it must
// not outlive the job. `last` gets every step, including those not shown, which lets the end of
// the job display the exact final count.
std::function<void(Progress)> TabConfiguration::progress_poster(const JobRunner::Context &c,
                                                                std::shared_ptr<Progress> last) {
    // A few times a second: a wake-up of the window for every field would
    // take the worker's turn on a busy machine.
    return [this, &c, last, shown = std::chrono::steady_clock::time_point{}](Progress p) mutable {
        *last = p;
        const auto now = std::chrono::steady_clock::now();
        // At most one update per 40 ms, about 25 a second. A step with done equal to total passes
        // regardless, so 500 of 500 is shown even 1 ms after 499.
        if (now - shown < std::chrono::milliseconds(40) && p.done < p.total) return;
        shown = now;
        // Widgets may be touched only from the window's thread, so the step is posted there by
        // value.
        c.post([this, p] { show_progress(p); });
    };
}

void TabConfiguration::show_progress(Progress p) {
    // The upper end is kept at 1 or more, because a total of 0 would switch the bar to its busy
    // indicator.
    progress->setRange(0, std::max(1, p.total));
    progress->setValue(p.done);
    progress_text->setText(QStringLiteral("Чтение %1 из %2").arg(p.done).arg(p.total));
}

// The view is kept as a member because the filter checkbox redraws from it later without the data
// it was built from.
void TabConfiguration::show_view(View view, const QString &text) {
    view_ = std::move(view);
    caption->setText(text);
    refill();
}

// Rebuilds the whole table from view_. `rows` and `marked` run in parallel, so whoever builds a
// View must push to both for each row.
void TabConfiguration::refill() {
    table->setUpdatesEnabled(false);
    table->clear();
    table->setColumnCount(int(view_.headings.size()));
    table->setHorizontalHeaderLabels(view_.headings);
    const bool only = only_differences->isChecked();
    int n = 0;
    // Counts the rows that will be shown: with the filter on, 500 rows of which 3 are marked give
    // 3. The table needs its size first, since setItem ignores cells outside it.
    for (size_t i = 0; i < view_.rows.size(); ++i) n += !only || view_.marked[i];
    table->setRowCount(n);
    int row = 0;
    for (size_t i = 0; i < view_.rows.size(); ++i) {
        // `row` advances only for rows kept, so the table has no gaps while `i` still follows the
        // view.
        if (only && !view_.marked[i]) continue;
        for (int c = 0; c < view_.rows[i].size(); ++c) {
            // The table takes ownership of the item, and the next clear() deletes it.
            auto *item = new QTableWidgetItem(view_.rows[i][c]);
            if (view_.marked[i]) item->setBackground(QColor(255, 225, 215));
            table->setItem(row, c, item);
        }
        ++row;
    }
    table->resizeColumnsToContents();
    // The sizing above fixes every section; the last one is made to take the
    // rest of the width again, whatever the view before had.
    table->horizontalHeader()->setStretchLastSection(false);
    table->horizontalHeader()->setStretchLastSection(true);
    table->setUpdatesEnabled(true);
}

// Takes everything but the entries, at the moment of the call. The kind's text is made from the
// code stored beside it, not from a second load, so the two cannot disagree if the shared value
// changes meanwhile.
Snapshot TabConfiguration::header_now() const {
    Snapshot s;
    s.identification = identification_ ? identification_() : QString();
    s.device_kind_code = config::configuration_device.load();
    s.device_kind = kind_text(s.device_kind_code);
    s.channels = config::number_channel.load();
    s.read_at = QDateTime::currentDateTime();
    s.program_version = QStringLiteral(FLOW_VERSION);
    return s;
}

// Reads into a fresh snapshot and replaces read_ only after a complete end. A silent instrument or
// a cancelled job leaves the earlier read, its table and the comparison as they were.
void TabConfiguration::read_all() {
    if (!config::link_open()) return dialogs::error(msg::error_title, msg::no_connection, this);
    auto snap = std::make_shared<Snapshot>(header_now());
    // Starts as cancelled, so read_ is replaced only if read_units has reported another end.
    auto end = std::make_shared<ReadEnd>(ReadEnd::cancelled);
    auto last = std::make_shared<Progress>();
    // The list of units follows the channel count stored in the snapshot's header, so the entries
    // and the header agree even if the shared count changes during the read.
    const std::vector<Unit> all = units(snap->channels);
    set_busy(true);
    show_progress({});
    jobs_.submit(
        [this, snap, end, all, last](const JobRunner::Context &c) {
            *end = read_units(
                all, snap->entries, [&c] { return c.cancelled(); }, progress_poster(c, last));
        },
        [this, snap, end, last] {
            set_busy(false);
            // Shows the true last step, which the 40 ms limit may have held back.
            show_progress(*last);
            if (*end == ReadEnd::silent) {
                progress_text->setText(QStringLiteral("Чтение остановлено: прибор не отвечает"));
                return dialogs::error(msg::error_title, silent_text(), this);
            }
            if (*end == ReadEnd::cancelled) {
                progress_text->setText(QStringLiteral("Чтение отменено"));
                return;
            }
            read_ = std::move(*snap);
            comparison_.clear();
            // Called a second time because read_ has a value only now: the first call could not
            // yet enable saving or comparing with the instrument.
            set_busy(false);
            View v{{"Вкладка", "Группа", "Канал", "Поле", "Адрес", "Значение"}, {}, {}};
            int failed = 0;
            for (const Entry &e : read_->entries) {
                v.rows.push_back({e.tab, e.group, channel_text(e.channel), e.label,
                                  QString::number(e.address), shown(&e)});
                // This view has no second side to differ from, so the mark means a field that was
                // not read, and "Только различия" then lists just the failures.
                v.marked.push_back(e.state != State::read);
                failed += e.state != State::read;
            }
            QString text = QStringLiteral("Прибор: %1, %2, каналов %3. Полей: %4")
                               .arg(read_->identification, read_->device_kind)
                               .arg(channel_count(read_->channels))
                               .arg(read_->entries.size());
            if (failed > 0) text += QStringLiteral(", не прочитано: %1").arg(failed);
            show_view(std::move(v), text + QLatin1Char('.'));
        });
}

// Only asks the job to stop. The tab stays busy until the job's end function has run, and that
// function also shows the result.
void TabConfiguration::cancel() {
    jobs_.cancel();
}

void TabConfiguration::save_file() {
    // The button is off without a read, but the method is public and can be called directly.
    if (!read_) return;
    const QString path =
        dialogs::save_as(QStringLiteral(".json"), json_filters,
                         dialogs::suggested_name(QStringLiteral("конфигурация"),
                                                 read_->identification, QStringLiteral(".json")),
                         this);
    if (path.isEmpty()) return;
    if (QString why; !save(path, *read_, &why)) return dialogs::save_failed(path, why, this);
    dialogs::saved(path);
}

// Returns before the file is read; `then` runs later on the window's thread. It is called after
// the busy state is cleared, so a caller that changes opened_ must refresh the buttons itself.
void TabConfiguration::load(const QString &path, std::function<void(Snapshot)> then) {
    const QFileInfo info(path);
    // Refuses a file that is plainly too big before any job starts.
    if (info.size() > max_file_bytes)
        return dialogs::error(msg::error_title, too_big_text(info.size()), this);
    // Read, parsed and checked on the worker: a big file must not stop the
    // window.
    struct Loaded {
        std::optional<Snapshot> snapshot;
        QString error;
    };
    auto loaded = std::make_shared<Loaded>();
    set_busy(true);
    progress_text->setText(QStringLiteral("Чтение файла"));
    jobs_.submit(
        [path, loaded](const JobRunner::Context &) {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly)) {
                loaded->error = QStringLiteral("Файл не открывается: %1").arg(path);
                return;
            }
            // The size checked before may have grown since.
            const QByteArray bytes = file.read(max_file_bytes + 1);
            Parsed parsed = from_json(bytes);
            if (!parsed.snapshot) {
                loaded->error = parsed.error;
                return;
            }
            // The snapshot is handed over only when validate() returns no text. An empty
            // `snapshot` is therefore the one sign of failure that the end function has to test.
            loaded->error = validate(*parsed.snapshot);
            if (loaded->error.isEmpty()) loaded->snapshot = std::move(parsed.snapshot);
        },
        [this, loaded, then = std::move(then)] {
            set_busy(false);
            progress_text->clear();
            if (!loaded->snapshot) return dialogs::error(msg::error_title, loaded->error, this);
            then(std::move(*loaded->snapshot));
        });
}

// The earlier file stays open until the new one has loaded and passed its checks; a failed load
// changes nothing but the progress text.
void TabConfiguration::open_file() {
    const QString path = dialogs::open_file_name(QStringLiteral(".json"), json_filters, this);
    if (path.isEmpty()) return;
    load(path, [this, path](Snapshot loaded) {
        opened_ = std::move(loaded);
        opened_name_ = QStringLiteral("Файл ") + QFileInfo(path).fileName();
        comparison_.clear();
        // opened_ may have just got its first value, which enables restoring and, after a read,
        // comparing with the instrument.
        set_busy(false);
        View v{{"Вкладка", "Группа", "Канал", "Поле", "Адрес", "Значение"}, {}, {}};
        for (const Entry &e : opened_->entries) {
            v.rows.push_back({e.tab, e.group, channel_text(e.channel), e.label,
                              QString::number(e.address), shown(&e)});
            // Marks the fields the file itself holds as not read.
            v.marked.push_back(e.state != State::read);
        }
        show_view(
            std::move(v),
            QStringLiteral("Файл %1: %2, %3, каналов %4, считан %5.")
                .arg(QFileInfo(path).fileName(), opened_->identification, opened_->device_kind)
                .arg(channel_count(opened_->channels))
                .arg(opened_->read_at.toString(QStringLiteral("dd.MM.yyyy hh:mm"))));
    });
}

// The opened file is the left side if there is one, otherwise the last read. One of them must
// exist, as read_ is dereferenced without a test; both callers check this first.
void TabConfiguration::show_comparison(const Snapshot &other, const QString &other_name) {
    const Snapshot &one = opened_ ? *opened_ : *read_;
    const QString one_name = opened_ ? QStringLiteral("Файл") : QStringLiteral("Прибор");
    // Kept beyond the view because report() passes it on, together with the names of the sides.
    comparison_ = compare(one, other);
    comparison_names_ = one_name + QStringLiteral(" / ") + other_name;
    // The report gets the file's own name, while the column heading and caption make do with
    // "Файл".
    report_names_ = {opened_ ? opened_name_ : one_name, other_name};
    // The group tells apart fields of one name on one tab.
    View v{{"Вкладка", "Группа", "Канал", "Поле", one_name, other_name}, {}, {}};
    int differing = 0;
    for (const Row &r : comparison_) {
        v.rows.push_back({r.tab, r.group, channel_text(r.channel), r.label, r.one, r.other});
        v.marked.push_back(r.differs);
        differing += r.differs;
    }
    QStringList head = header_differences(one, other);
    // The count goes first and the differences between the headers follow. With none of those and
    // 3 differing fields the caption reads "Сравнение: Файл / Прибор. Различий: 3."
    head.prepend(
        QStringLiteral("Сравнение: %1. Различий: %2").arg(comparison_names_).arg(differing));
    show_view(std::move(v), head.join(QStringLiteral(". ")) + QLatin1Char('.'));
}

void TabConfiguration::compare_with_device() {
    if (!opened_ || !read_) return;
    show_comparison(*read_, QStringLiteral("Прибор"));
}

void TabConfiguration::compare_with_file() {
    // Either side will do here, since the second file is only compared and never becomes opened_.
    if (!opened_ && !read_)
        return dialogs::error(msg::error_title,
                              QStringLiteral("Сначала откройте файл или считайте прибор."), this);
    const QString path = dialogs::open_file_name(QStringLiteral(".json"), json_filters, this);
    if (path.isEmpty()) return;
    load(path, [this, path](const Snapshot &other) {
        if (opened_ || read_)
            show_comparison(other, QStringLiteral("Файл ") + QFileInfo(path).fileName());
    });
}

// Everything that can refuse or ask comes before the job: the link, the file's validity, then the
// kind and channel count. Only after that is anything written.
void TabConfiguration::restore() {
    if (!opened_) return;
    if (!config::link_open()) return dialogs::error(msg::error_title, msg::no_connection, this);
    // Both job functions carry their own copy. The results are matched to the entries by index, so
    // the two must see the same list.
    const Snapshot file = *opened_;
    if (const QString bad = validate(file); !bad.isEmpty())
        return dialogs::error(msg::error_title, bad, this);
    // Loaded once and used for the plan, the question and the run, so all three work with the same
    // channel count.
    const int count = config::number_channel.load();
    const int kind = config::configuration_device.load();
    const RestorePlan plan = plan_restore(file, count);
    // The kind the restore would write speaks, not the header beside it.
    const int file_kind = kind_written(plan).value_or(file.device_kind_code);
    // Channel numbers are compared after channel_count(), so two raw values that stand for the
    // same number of channels raise no question.
    if (file_kind != kind || channel_count(file.channels) != channel_count(count)) {
        const QString question =
            QStringLiteral(
                "Файл снят с прибора другого исполнения.\nВ файле: %1, каналов %2.\nПодключён: "
                "%3, каналов %4.\nЗаписать файл в прибор?")
                .arg(kind_text(file_kind))
                .arg(channel_count(file.channels))
                .arg(kind_text(kind))
                .arg(channel_count(count));
        // "No" is the default, so pressing Enter by habit writes nothing.
        if (!dialogs::question(msg::confirm_title, question, this, dialogs::Default::No)) return;
    }
    auto outcome = std::make_shared<RestoreOutcome>();
    // The device kind and channel count read after a restore that wrote the kind.
    struct After {
        bool kind_written = false;
        int kind = config::read_failed, channels = config::read_failed,
            configuration = config::read_failed;
    };
    auto after = std::make_shared<After>();
    set_busy(true);
    show_progress({});
    jobs_.submit(
        [this, file, plan, count, outcome, after](const JobRunner::Context &c) {
            *outcome = run_restore(
                file, plan, count, [&c] { return c.cancelled(); },
                [this, &c](Progress p) { c.post([this, p] { show_progress(p); }); });
            // A new device kind changes the channels the instrument has.
            for (size_t i = 0; i < file.entries.size(); ++i)
                if (file.entries[i].address == system_settings::configuration_device_reg.channel1 &&
                    outcome->status[i].startsWith(QStringLiteral("записано"))) {
                    // Reached only for a status that begins with "записано". "не записано: в
                    // приборе то же значение" does not, so an unchanged kind triggers no further
                    // reads.
                    after->kind_written = true;
                    // Read back from the instrument instead of taken from the file, and done here
                    // because a register read waits on the line and would hold up the window.
                    const ReadValue k = read_register(system_settings::configuration_device_reg);
                    if (k.ok) after->kind = int(k.number);
                    const ReadValue v = read_register(system_settings::number_channel_reg);
                    if (v.ok) after->channels = int(v.number);
                    // The layouts follow the configuration, as after the
                    // kind written on its own tab.
                    const ReadValue conf = read_register(system_settings::configuration_reg);
                    // A code outside configuration_list is treated like a failed read;
                    // configuration_dev then keeps its value.
                    if (conf.ok && conf.number >= 0 && conf.number < std::ssize(configuration_list))
                        after->configuration = int(conf.number);
                }
        },
        [this, file, outcome, after] {
            set_busy(false);
            View v{{"Вкладка", "Канал", "Поле", "Значение в файле", "Результат"}, {}, {}};
            for (size_t i = 0; i < file.entries.size(); ++i) {
                const Entry &e = file.entries[i];
                const QString &s = outcome->status[i];
                v.rows.push_back({e.tab, channel_text(e.channel), e.label, shown(&e), s});
                // Compares whole texts, so these two must stay equal to what run_restore writes.
                // If either changed there, every such row would be marked as a problem.
                v.marked.push_back(s != QStringLiteral("записано и проверено") &&
                                   s != QStringLiteral("не записано: в приборе то же значение"));
            }
            QString text = QStringLiteral("Запись в прибор: групп записано %1, полей %2")
                               .arg(outcome->sequences_written)
                               .arg(outcome->fields_written);
            // Added only when it applies, so a fully confirmed restore shows just the groups and
            // fields written.
            if (outcome->unverified > 0)
                text += QStringLiteral(", не подтверждены чтением: %1").arg(outcome->unverified);
            show_view(std::move(v), text + QLatin1Char('.'));
            if (after->kind_written) {
                // The shared values are set before the callback runs, so whoever listens already
                // finds the new kind and channel count. A failed read is stored as well, and
                // kind_text then names the kind by its fallback.
                config::number_channel = after->channels;
                config::configuration_device = after->kind;
                if (after->configuration != config::read_failed)
                    config::configuration_dev = after->configuration;
                if (kind_written_) kind_written_(after->kind);
            }
            // The instrument may now hold other values than those compared, so the next report
            // gets an empty comparison.
            comparison_.clear();
            // One box at most, the gravest case first. A restore that stopped with 2 fields
            // unconfirmed shows only the error; the caption still gives the 2.
            if (outcome->stopped)
                dialogs::error(msg::write_error_title, stopped_text(*outcome), this);
            else if (outcome->unverified > 0)
                dialogs::warning(
                    msg::warning_title,
                    QStringLiteral("Записано полей: %1, из них не подтверждены чтением: %2 "
                                   "(читаются иначе или не прочитаны). Подробности в таблице.")
                        .arg(outcome->fields_written)
                        .arg(outcome->unverified),
                    this);
            else if (outcome->sequences_written == 0)
                dialogs::note(
                    QStringLiteral("Прибор уже содержит эти значения: ничего не записано"));
            else
                dialogs::note(msg::written);
        });
}

// Prefers the last read and falls back to the opened file, the reverse of show_comparison(). The
// choice also supplies the identification in the suggested file name.
void TabConfiguration::report() {
    const Snapshot *s = read_ ? &*read_ : opened_ ? &*opened_ : nullptr;
    if (!s)
        return dialogs::error(msg::error_title,
                              QStringLiteral("Сначала считайте прибор или откройте файл."), this);
    const QString path =
        dialogs::save_as(QStringLiteral(".pdf"), {dialogs::filter::pdf},
                         dialogs::suggested_name(QStringLiteral("отчёт конфигурации"),
                                                 s->identification, QStringLiteral(".pdf")),
                         this);
    if (path.isEmpty()) return;
    // Filled by position, so the order must follow the members of ReportInfo. Without a link_place
    // function the place is left empty.
    ReportInfo info{link_place ? link_place() : QString(),
                    config::device_num.load(),
                    QDateTime::currentDateTime(),
                    comparison_,
                    report_names_.first,
                    report_names_.second};
    if (QString why; !write_report(path, *s, info, &why))
        return dialogs::save_failed(path, why, this);
    dialogs::saved(path);
}
