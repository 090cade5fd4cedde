/*
 * Builds one panel at a time for the selected archive sub-tab and turns its button presses into
 * archive reads, register reads and writes, and exports. An archive read goes through reader_,
 * which fills store_ and reports back through the View callbacks; rows, progress and idle reach a
 * panel only while its serial is current. The other slow work goes to jobs_ as a pair of
 * functions: the first does the work, the second restores the button and shows the outcome. Typed
 * values live in fields_ and survive a panel's rebuilding, while widgets have to be looked up
 * again through panel_ or a QPointer.
 */
#include "tabs/archives/archives.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "core/archive_export.h"
#include "core/checks.h"
#include "core/messages.h"
#include "engine/action.h"
#include "engine/archive_db.h"
#include "engine/compact_tabs.h"
#include "engine/dialogs.h"
#include "engine/form.h"
#include "engine/registers.h"
#include "line/access.h"
#include "line/config.h"
#include "tabs/archives/archive_model.h"

namespace {

constexpr int time_last_write_date_free_reg = 332781;
constexpr int period_archivation_reg = 416388;
constexpr int clean_archives_reg = 400066;
constexpr int clean_journals_reg = 400067;

// Indexed by the code read from period_archivation_reg, so the order is fixed: code 0 is "5 сек",
// 5 is "1 мин" and 20, the last, is "24 часа".
constexpr const char *period_archivation[] = {
    "5 сек",  "10 сек", "15 сек", "20 сек",  "30 сек",  "1 мин",    "2 мин",
    "5 мин",  "6 мин",  "10 мин", "15 мин",  "20 мин",  "30 мин",   "1 час",
    "2 часа", "3 часа", "4 часа", "6 часов", "8 часов", "12 часов", "24 часа",
};

// In the order of the SubTab values: the page index is cast to SubTab, and int(tab_id) picks the
// title again for the suggested file name.
constexpr const char *sub_tab_titles[sub_tab_count] = {
    "Часовой",
    "Суточный",
    "Месячный",
    "Произвольный",
    "Дозатор",
    "НС",
    "Отказов",
    "Смен режима",
    "Часовой температуры",
    "Суточной температуры",
    "Очистка архивов",
};

}  // namespace

Tab4::Tab4(QWidget *parent) : QWidget(parent) {
    const QString start = QString::fromUtf8(config::unix_starting_date);
    // Filled by position, in the order ArchiveFields declares its members: the three dates,
    // archive_period "5", read_period "360", first "0", then the four counts. A member inserted
    // there shifts the values here.
    fields_ = {start, start, start, "5", "360", "0", {"3", "50", "50", "512"}};

    auto *layout = new QVBoxLayout(this);
    archive_notebook = new CompactTabWidget(this);
    // The pages get only an empty layout; select_tab_archive puts a panel into the chosen one.
    for (const char *title : sub_tab_titles) {
        auto *page = new QWidget(archive_notebook);
        new QVBoxLayout(page);
        archive_notebook->addTab(page, QString::fromUtf8(title));
    }
    layout->addWidget(archive_notebook);

    ArchiveReadWorker::View view;
    // The callbacks look panel_ up when they run, not when the read starts, so a rebuilt panel
    // leaves no stale pointer here. The null checks cover panels without that widget.
    view.clear_table = [this](int p) {
        if (current(p) && panel_.model) panel_.model->clear();
    };
    view.add_rows = [this](int p, RecordChunks rows) {
        if (current(p) && panel_.model) panel_.model->append(rows);
    };
    view.progress = [this](int p, const QString &text) {
        if (current(p) && panel_.progress) panel_.progress->setText(text);
    };
    view.idle = [this](int p) {
        if (current(p)) set_idle();
    };
    view.error = [this](const QString &title, const QString &text) {
        dialogs::error(title, text, this);
    };
    // Has to exist before the first select_tab_archive, which asks reading() and so dereferences
    // reader_.
    reader_ = std::make_unique<ArchiveReadWorker>(store_, std::move(view));

    // Called by hand because the page added first became current before anything was connected;
    // connecting afterwards also keeps the first panel from being built twice.
    select_tab_archive(0);
    connect(archive_notebook, &QTabWidget::currentChanged, this, &Tab4::select_tab_archive);
}

Tab4::~Tab4() {
    // Joins the read thread while every other member is still alive. Left to member order, jobs_
    // would be destroyed before the reader.
    reader_.reset();
}

void Tab4::select_tab_archive(int index) {
    // A read never outlives its panel: it would write into another
    // archive's table. Its rows stay in its export list.
    if (reading()) reader_->abandon();
    // Null on the first call, where the delete does nothing. Clearing panel_ right after it keeps
    // later callbacks from reaching deleted widgets.
    delete panel_.frame;
    panel_ = {};
    // Updates already queued for the old panel carry its number and are dropped: a read started on
    // panel 1 finds current(1) false once this makes it 2. Going back to the same sub-tab gives a
    // new number too.
    ++panel_serial_;
    tab_id = SubTab(index);

    QWidget *page = archive_notebook->widget(index);
    auto *panel = new ArchivePanel(tab_id, fields_, page);
    page->layout()->addWidget(panel);
    panel_ = panel->widgets();
    // Each press runs as one action, as a button of a form does.
    const auto action = [this](void (Tab4::*press)()) {
        // Captures press by value, since the returned function outlives this call of action.
        return [this, press] { run_action([this, press] { (this->*press)(); }); };
    };
    connect(panel, &ArchivePanel::get_pressed, this, [this](bool free) {
        run_action([this, free] {
            free ? read_perid_archivation_free() : read_perid_archivation_nofree();
        });
    });
    connect(panel, &ArchivePanel::read_pressed, this, action(&Tab4::process_archive_settings));
    connect(panel, &ArchivePanel::cancel_pressed, this, action(&Tab4::cancelarchive));
    connect(panel, &ArchivePanel::save_pressed, this, action(&Tab4::write_data_to_file));
    connect(panel, &ArchivePanel::save_db_pressed, this, action(&Tab4::write_data_to_db));
    connect(panel, &ArchivePanel::clean_pressed, this, action(&Tab4::cleanarchive));
    panel->show();
}

void Tab4::get_last_time(bool free) {
    if (!link_ready()) return;
    // The button belongs to the panel of the press; a panel built since
    // has its own.
    QPointer<QPushButton> button = panel_.get;
    if (button) button->setEnabled(false);
    // The work function touches no widget itself; it posts each result. Its early returns need no
    // clean-up, as the button is restored by the second function.
    jobs_.submit(
        [this, free](const JobRunner::Context &job) {
            const auto seconds = read_discrete32_input(time_last_write_date_free_reg);
            // A failed read leaves the shown time and range as they were and skips the archiving
            // period too.
            if (!seconds) return;
            job.post([this, text = seconds_to_date(*seconds), last = int64_t(*seconds)] {
                fields_.last_time = text;
                if (panel_.last_time) panel_.last_time->setText(text);
                // The range: the day that ends at the last record.
                if (last <= 0) return;
                // A last record at 100000 s gives a start of 13600; one at 50000 would fall below
                // zero and is held at 0.
                fields_.from = seconds_to_date(std::max<int64_t>(0, last - 24 * 3600));
                fields_.to = text;
                if (panel_.from) panel_.from->setText(fields_.from);
                if (panel_.to) panel_.to->setText(fields_.to);
            });
            if (!free) return;
            const auto code = read_16(period_archivation_reg);
            // A code of 21 or more has no text, so the period shown before stays.
            if (!code || *code >= std::size(period_archivation)) return;
            job.post([this, text = QString::fromUtf8(period_archivation[*code])] {
                fields_.archive_period = text;
                if (panel_.archive_period) panel_.archive_period->setText(text);
            });
        },
        [button] {
            if (button) button->setEnabled(true);
        });
}

void Tab4::read_perid_archivation_nofree() {
    get_last_time(false);
}

void Tab4::read_perid_archivation_free() {
    get_last_time(true);
}

void Tab4::cleanarchive() {
    if (!link_ready()) return;
    if (!dialogs::question(msg::confirm_title, msg::clean_question, this, dialogs::Default::No))
        return;
    std::vector<PlannedWrite> writes;
    if (fields_.all_archives)
        writes.push_back({"Все архивы", WriteOp::discrete, clean_archives_reg, {1, 0}});
    if (fields_.all_journals)
        writes.push_back({"Все журналы", WriteOp::discrete, clean_journals_reg, {1, 0}});
    // With neither box ticked nothing is sent and the button stays enabled.
    if (writes.empty()) return;
    QPointer<QPushButton> button = panel_.clean;
    if (button) button->setEnabled(false);
    // Shared by both functions, because this call has returned by the time they run: the job
    // writes the result and the second function reports it.
    auto failed = std::make_shared<int>(-1);
    jobs_.submit([writes, failed](const JobRunner::Context &) { *failed = run_writes(writes); },
                 [this, button, writes, failed] {
                     if (button) button->setEnabled(true);
                     report_writes(writes, *failed, this);
                 });
}

ReadInputs Tab4::inputs() const {
    ReadInputs in;
    in.from = fields_.from;
    in.to = fields_.to;
    in.period = fields_.read_period;
    in.first = fields_.first;
    // Sub-tabs without a count get -1 from count_index and leave in.count empty.
    if (const int i = count_index(tab_id); i >= 0) in.count = fields_.count[size_t(i)];
    in.choice = tab_id == SubTab::doser ? fields_.channel : fields_.archive;
    return in;
}

void Tab4::process_archive_settings() {
    if (!link_ready()) return;
    // Needs a panel that has both buttons; they are used without a null check. The serial passed
    // below lets the idle update find this same panel and switch them back.
    panel_.read->setEnabled(false);
    panel_.cancel->setEnabled(true);
    reader_->start(tab_id, inputs(), panel_serial_);
}

void Tab4::cancelarchive() {
    reader_->cancel();
    // A read stopped by the flag ends without posting idle, so the buttons are switched here.
    // Pressing read again at once is fine: the new worker first joins the old one.
    set_idle();
}

void Tab4::set_idle() {
    if (!panel_.read) return;
    panel_.read->setEnabled(true);
    panel_.cancel->setEnabled(false);
}

void Tab4::write_data_to_file() {
    const QString instrument = identification_ ? identification_().trimmed() : QString();
    const QString path = dialogs::save_csv_file_name(
        this, dialogs::suggested_name(
                  QStringLiteral("архив ") + QString::fromUtf8(sub_tab_titles[int(tab_id)]),
                  instrument, QStringLiteral(".csv")));
    if (path.isEmpty()) return;
    const Table table = table_of(read_params(tab_id).archive);
    RecordChunks rows;
    {
        std::lock_guard guard(store_.lock);
        // Copies pointers to chunks, not the rows. Sealed chunks are const, so a running read can
        // append to the list, or a new one clear it, without changing what is being saved.
        rows = store_.list(table);
    }
    // Decoding 200,000 rows takes a while: the file is written on the job
    // thread, and the button waits for it.
    QPointer<QPushButton> save = panel_.save;
    if (save) save->setEnabled(false);
    auto saved = std::make_shared<bool>(false);
    auto why = std::make_shared<QString>();
    jobs_.submit(
        [path, table, rows = std::move(rows), saved, why](const JobRunner::Context &) {
            *saved = save_export(path, table, rows, why.get());
        },
        [this, path, save, saved, why] {
            if (save) save->setEnabled(true);
            if (*saved) return dialogs::saved(path);
            dialogs::save_failed(path, *why, this);
            // Idle buttons beside a running read would let a second read start.
            if (!reading()) set_idle();
        });
}

void Tab4::write_data_to_db() {
    const QString identification = identification_ ? identification_().trimmed() : QString();
    if (identification.isEmpty())
        return dialogs::error(msg::error_title,
                              QStringLiteral("Прибор не опознан: сначала установите соединение"),
                              this);
    // The doser channel or the abnormal choice is an offset from the sub-tab's base archive
    // number; the other sub-tabs use the base itself.
    const int archive =
        read_params(tab_id).archive + (tab_id == SubTab::doser      ? fields_.channel
                                       : tab_id == SubTab::abnormal ? fields_.archive
                                                                    : 0);
    const Table table = table_of(archive);
    RecordChunks rows;
    int64_t first = 0;
    {
        std::lock_guard guard(store_.lock);
        rows = store_.list(table);
        // Taken under the same lock as the rows, because a new read clears the list and sets its
        // first number together; apart, rows could be paired with another read's start.
        first = store_.first_numbers[size_t(table)];
    }
    QPointer<QPushButton> button = panel_.save_db;
    if (button) button->setEnabled(false);
    // Stays -1 through each early return below, which is how the second function tells a failure
    // from a count.
    auto stored = std::make_shared<int64_t>(-1);
    auto error = std::make_shared<QString>();
    const bool numbered = read_params(tab_id).mode == 0;
    jobs_.submit(
        [identification, rows = std::move(rows), first, numbered, stored,
         error](const JobRunner::Context &) {
            ArchiveDb db;
            if (!db.open({default_db_path(), {}})) return void(*error = db.error());
            const int64_t id = db.instrument(identification);
            if (id < 0) return void(*error = db.error());
            std::vector<ArchiveDb::Row> batch;
            for (const auto &chunk : rows)
                for (const ArchiveRecord &r : chunk->records) {
                    // Absent records are left out but had used up a number when read, so the
                    // sequence of those after them does not shift.
                    if (archive_line_absent({r.reply.data(), r.size}, r.archive)) continue;
                    // r.number counts from 1: with first 100, the third reply gets 102. The cast
                    // wraps at 16 bits, so with first 65535 the second reply gets 0.
                    const int seq = numbered ? int(uint16_t(first + r.number - 1)) : 0;
                    batch.push_back(
                        {r.archive, seq, numbered, {r.reply.begin(), r.reply.begin() + r.size}});
                }
            *stored = db.store(id, batch);
            if (*stored < 0) *error = db.error();
        },
        [this, button, stored, error] {
            if (button) button->setEnabled(true);
            if (*stored >= 0)
                return dialogs::note(QStringLiteral("Сохранено в базу записей: %1").arg(*stored));
            dialogs::error(msg::error_title, QStringLiteral("База данных: %1").arg(*error), this);
        });
}
