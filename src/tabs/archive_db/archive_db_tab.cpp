/*
 * Shows an archive database: a list of instruments, the chosen one's records with a chart, their
 * completeness, and a monthly consumption report. Opening leads to refresh, which lists the
 * instruments; a selected row goes through follow_selection to choose, which reads its records.
 * Database reads and file writes run as jobs through submit, each read opening its own
 * ArchiveReader, and results return as posted or finishing callbacks that touch the widgets.
 * instrument_, shown_archive_ and shown_rows_ say what is on display, and shown_serial_ drops
 * delayed steps that a newer choice has overtaken.
 */
#include "tabs/archive_db/archive_db_tab.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDateTime>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QTimeZone>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <optional>

#include "core/archive_export.h"
#include "core/messages.h"
#include "engine/archive_query.h"
#include "engine/compact_tabs.h"
#include "engine/completeness.h"
#include "engine/consumption_report.h"
#include "engine/dialogs.h"
#include "engine/remembered.h"
#include "tabs/archive_db/completeness_view.h"
#include "tabs/archive_db/db_rows.h"
#include "tabs/archive_db/instrument_list.h"
#include "tabs/archive_db/record_chart.h"
#include "tabs/archives/archive_model.h"

namespace {

// The keys under which the last choices are stored; renaming one forgets what was stored under the
// old name.
const QString location_key = QStringLiteral("archive_db/location");
const QString archive_key = QStringLiteral("archive_db/archive");
const QString title = QStringLiteral("База архивов");

// A newer query of the same kind replaces one not yet done.
enum Key { list_key = 1, instrument_key = 2 };

QLabel *label(const char *text, QWidget *parent) {
    return new QLabel(QString::fromUtf8(text), parent);
}

// The address as it may be shown: a password typed into it by mistake is
// refused by the open, and never repeated on the screen.
QString shown_location(const QString &location) {
    // An empty field means the default file, so an error message names the real path instead of
    // nothing.
    if (location.isEmpty()) return default_db_path();
    if (!location.startsWith(QStringLiteral("postgres"))) return location;
    return QUrl(location).toString(QUrl::RemovePassword);
}

QDateEdit *date_field(QDate date, QWidget *parent) {
    auto *edit = new QDateEdit(date, parent);
    edit->setCalendarPopup(true);
    edit->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    return edit;
}

}  // namespace

TabArchiveDb::TabArchiveDb(QWidget *parent) : QWidget(parent) {
    auto *layout = new QVBoxLayout(this);

    auto *where = new QHBoxLayout;
    where->addWidget(label("База:", this));
    location = new QLineEdit(remembered::text(location_key), this);
    location->setPlaceholderText(default_db_path());
    location->setToolTip(
        QStringLiteral("Файл SQLite или postgresql://пользователь@узел:порт/база; пустое поле — "
                       "файл по умолчанию. Пароль — только в ~/.pgpass или файле PGPASSFILE."));
    where->addWidget(location, 1);
    open_button = new QPushButton(QStringLiteral("Открыть"), this);
    where->addWidget(open_button);
    layout->addLayout(where);

    auto *range = new QHBoxLayout;
    range->addWidget(label("Архив:", this));
    archive = new QComboBox(this);
    // An item's position is its archive number; chosen_archive relies on this, so the items must
    // stay unsorted and complete.
    for (int a = 0; a < archive_count; ++a) archive->addItem(archive_name(a));
    archive->setCurrentIndex(remembered::integer(archive_key, 0, 0, archive_count - 1));
    range->addWidget(archive);
    const QDate today = QDate::currentDate();
    range->addWidget(label("с", this));
    from = date_field(QDate(today.year(), today.month(), 1), this);
    range->addWidget(from);
    range->addWidget(label("по", this));
    to = date_field(today, this);
    range->addWidget(to);
    state = new QLabel(this);
    state->setWordWrap(true);
    state->setTextInteractionFlags(Qt::TextSelectableByMouse);
    range->addWidget(state, 1);
    layout->addLayout(range);

    pages = new CompactTabWidget(this);
    layout->addWidget(pages, 1);

    auto *list_page = new QWidget(pages);
    auto *list_layout = new QVBoxLayout(list_page);
    auto *filter_row = new QHBoxLayout;
    filter_row->addWidget(label("Фильтр:", list_page));
    filter = new QLineEdit(list_page);
    filter->setClearButtonEnabled(true);
    filter_row->addWidget(filter, 1);
    list_layout->addLayout(filter_row);
    instruments = new QTableView(list_page);
    instrument_model = new InstrumentListModel(instruments);
    instrument_filter = new InstrumentFilter(instruments);
    instrument_filter->setSourceModel(instrument_model);
    // setModel gives the view a new selection model, so it has to come before the connection to
    // selectionModel() further down. From here on the view's indexes belong to the filter and need
    // mapToSource before they are used on instrument_model.
    instruments->setModel(instrument_filter);
    instruments->setSortingEnabled(true);
    instruments->sortByColumn(InstrumentListModel::who, Qt::AscendingOrder);
    instruments->setSelectionBehavior(QAbstractItemView::SelectRows);
    instruments->setSelectionMode(QAbstractItemView::SingleSelection);
    instruments->setEditTriggers(QAbstractItemView::NoEditTriggers);
    instruments->setWordWrap(false);
    instruments->verticalHeader()->hide();
    instruments->verticalHeader()->setDefaultSectionSize(instruments->fontMetrics().height() + 6);
    instruments->horizontalHeader()->setStretchLastSection(true);
    // Wide enough for what each column holds, fixed: a list of a thousand
    // instruments is never measured cell by cell.
    {
        const QFontMetrics fm(instruments->font());
        const auto width = [&](int column, const QString &widest) {
            // Takes the wider of a sample text and the column's heading, plus a margin, so neither
            // is cut off.
            const QString heading = instrument_model->headerData(column, Qt::Horizontal).toString();
            instruments->setColumnWidth(
                column, std::max(fm.horizontalAdvance(widest), fm.horizontalAdvance(heading)) + 24);
        };
        width(InstrumentListModel::who, QString(22, u'0'));
        width(InstrumentListModel::line, QString(12, u'0'));
        width(InstrumentListModel::address, QStringLiteral("000"));
        width(InstrumentListModel::last_seen, QStringLiteral("00.00.0000 00:00"));
        width(InstrumentListModel::last_ok, QStringLiteral("00.00.0000 00:00"));
        width(InstrumentListModel::missing, QStringLiteral("0000"));
        width(InstrumentListModel::failed, QStringLiteral("000"));
    }
    list_layout->addWidget(instruments, 1);
    pages->addTab(list_page, QStringLiteral("Приборы"));

    auto *records_page = new QWidget(pages);
    auto *records_layout = new QVBoxLayout(records_page);
    auto *records_bar = new QHBoxLayout;
    records_title = new QLabel(QStringLiteral("Выберите прибор в списке"), records_page);
    records_title->setWordWrap(true);
    records_bar->addWidget(records_title, 1);
    save = new QPushButton(QStringLiteral("Сохранить CSV"), records_page);
    save->setEnabled(false);
    records_bar->addWidget(save);
    records_layout->addLayout(records_bar);
    auto *split = new QSplitter(Qt::Vertical, records_page);
    records = new QTableView(split);
    chart = new RecordChart(split);
    split->addWidget(records);
    split->addWidget(chart);
    records_layout->addWidget(split, 1);
    pages->addTab(records_page, QStringLiteral("Записи"));
    // Needs the records view and the archive box to exist already. It also makes sure a model is
    // there when open_database clears it.
    new_records_model(chosen_archive());

    completeness = new CompletenessView(pages);
    pages->addTab(completeness, QStringLiteral("Полнота"));

    auto *report_page = new QWidget(pages);
    auto *report_form = new QFormLayout(report_page);
    // Starts at the previous month, the latest one that is over. The day doesn't matter: on 31
    // March this gives the end of February, and save_report goes back to the 1st.
    report_month = new QDateEdit(QDate::currentDate().addMonths(-1), report_page);
    report_month->setDisplayFormat(QStringLiteral("MM.yyyy"));
    report_form->addRow(QStringLiteral("Месяц:"), report_month);
    report_scope = new QComboBox(report_page);
    // save_report tests for index 1 as "all instruments", so the order of the two items counts.
    report_scope->addItems({QStringLiteral("Выбранный прибор"), QStringLiteral("Все приборы")});
    report_form->addRow(QStringLiteral("Приборы:"), report_scope);
    auto *report_buttons = new QHBoxLayout;
    report_pdf = new QPushButton(QStringLiteral("Сохранить PDF"), report_page);
    report_csv = new QPushButton(QStringLiteral("Сохранить CSV"), report_page);
    report_buttons->addWidget(report_pdf);
    report_buttons->addWidget(report_csv);
    report_buttons->addStretch(1);
    report_form->addRow(report_buttons);
    pages->addTab(report_page, QStringLiteral("Отчёт о потреблении"));
    connect(report_pdf, &QPushButton::clicked, this, [this] { save_report(true); });
    connect(report_csv, &QPushButton::clicked, this, [this] { save_report(false); });

    connect(open_button, &QPushButton::clicked, this, &TabArchiveDb::open_database);
    connect(location, &QLineEdit::returnPressed, this, &TabArchiveDb::open_database);
    // The typed text is matched literally, so a dot or bracket in a name needs no escaping.
    connect(filter, &QLineEdit::textChanged, instrument_filter,
            &QSortFilterProxyModel::setFilterFixedString);
    connect(save, &QPushButton::clicked, this, &TabArchiveDb::save_csv);
    connect(instruments->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &TabArchiveDb::follow_selection);
    // Index 1 is the records page, by the order of the addTab calls above.
    connect(instruments, &QTableView::doubleClicked, this, [this] { pages->setCurrentIndex(1); });
    // Before the first successful opening, a change of archive or dates is only kept in the
    // fields. Connected after the fields got their initial values, so building the tab starts no
    // query.
    const auto changed = [this] {
        remembered::set(archive_key, archive->currentIndex());
        if (opened_) refresh();
    };
    connect(archive, &QComboBox::currentIndexChanged, this, changed);
    connect(from, &QDateEdit::dateChanged, this, changed);
    connect(to, &QDateEdit::dateChanged, this, changed);
}

TabArchiveDb::~TabArchiveDb() = default;

void TabArchiveDb::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // A database opened before opens again; a first one waits for "Открыть".
    if (shown_once_) return;
    shown_once_ = true;
    // Tests that a location was stored, not that it has text: the default file is remembered as an
    // empty string and should open again too.
    if (remembered::value(location_key).isValid()) open_database();
}

DbTarget TabArchiveDb::target() const {
    // No password of ours: libpq finds it in ~/.pgpass or PGPASSFILE.
    return {location->text().trimmed(), {}};
}

int TabArchiveDb::chosen_archive() const {
    // An empty box reports -1; archive 0 stands in, so callers always get a usable number.
    return std::max(0, archive->currentIndex());
}

// Midnight in UTC at the start of the first day. UTC has no clock changes, so each day is exactly
// 86400 seconds.
int64_t TabArchiveDb::range_from() const {
    return QDateTime(from->date(), QTime(0, 0), QTimeZone::utc()).toSecsSinceEpoch();
}

int64_t TabArchiveDb::range_to() const {
    // Midnight after the last day, so that day counts in full: the same date in both fields gives
    // a range of 86400 seconds.
    return QDateTime(to->date().addDays(1), QTime(0, 0), QTimeZone::utc()).toSecsSinceEpoch();
}

// The state line always shows the error; the box is for actions the user has just asked for.
// refresh passes `first` here, so a failing database doesn't raise a box at each change of date.
void TabArchiveDb::failed(const QString &text, bool box) {
    state->setStyleSheet(QStringLiteral("color: #b00000"));
    state->setText(text);
    if (box) dialogs::error(title, text, this);
}

void TabArchiveDb::submit(JobRunner::Work work, std::function<void()> done, int key) {
    // running_ counts jobs and delayed steps still outstanding. It goes up before the job is
    // handed over and down before done is called, so done already sees its own job as finished.
    ++running_;
    jobs_.submit(
        std::move(work),
        [this, done = std::move(done)] {
            --running_;
            // refresh and choose pass an empty function, since they deliver their results through
            // job.post; calling it would throw.
            if (done) done();
        },
        key);
}

void TabArchiveDb::later(std::function<void()> step) {
    ++running_;
    // Puts the step into a later turn of the event loop and keeps the serial of this moment. If
    // the serial was 5 and choose has since made it 6, the step is dropped, but running_ still
    // goes down.
    QTimer::singleShot(0, this, [this, step = std::move(step), serial = shown_serial_] {
        --running_;
        // Another instrument or range chosen since: its own steps follow.
        if (serial == shown_serial_) step();
    });
}

// Clears everything shown before reading, so that nothing of the former database remains on screen
// if the new one can't be opened.
void TabArchiveDb::open_database() {
    // Makes the next refresh count as a first opening, whose errors appear in a box as well.
    opened_ = false;
    // Instrument ids belong to one database; carrying one over could pick a different instrument
    // in the next.
    instrument_ = -1;
    instrument_model->set({}, chosen_archive(), QDateTime::currentDateTimeUtc());
    shown_rows_.reset();
    records_model->clear();
    chart->set(nullptr, chosen_archive());
    save->setEnabled(false);
    records_title->setText(QStringLiteral("Выберите прибор в списке"));
    completeness->show_text(QStringLiteral("Выберите прибор в списке"));
    refresh();
}

void TabArchiveDb::refresh() {
    // The fields are read here and passed by value: the job itself must not touch widgets, and
    // later edits can't change a query under way.
    const DbTarget where = target();
    const int a = chosen_archive();
    const int64_t start = range_from(), end = range_to();
    const bool first = !opened_;
    // Equal dates pass, because the end is a day later. From the 5th to the 4th both bounds are
    // midnight of the 5th, and the range is refused.
    if (end <= start) return failed(QStringLiteral("Конец диапазона раньше его начала"), false);
    state->setStyleSheet({});
    state->setText(QStringLiteral("Чтение базы…"));
    submit(
        [this, where, a, start, end, first](const JobRunner::Context &job) {
            ArchiveReader db;
            if (!db.open(where)) {
                const QString why = QStringLiteral("Не удалось открыть базу %1: %2")
                                        .arg(shown_location(where.location), db.error());
                return job.post([this, why, first] { failed(why, first); });
            }
            QString why;
            // The leading :: calls the free function; inside the class, `instruments` is the table
            // view. The same goes for ::records and ::completeness in choose.
            auto rows = ::instruments(db, a, start, end, &why);
            if (!rows)
                return job.post([this, why, first] {
                    failed(QStringLiteral("Ошибка чтения базы: %1").arg(why), first);
                });
            job.post([this, rows = std::move(*rows), a, where] {
                // Set only after a successful read, as is the stored location, so the tab doesn't
                // reopen by itself an address that never worked.
                opened_ = true;
                remembered::set(location_key, where.location);
                // The id is kept because row numbers may differ in the new list.
                const int64_t keep = instrument_;
                instrument_model->set(rows, a, QDateTime::currentDateTimeUtc());
                state->setStyleSheet({});
                state->setText(QStringLiteral("Приборов: %1").arg(rows.size()));
                // The chosen instrument stays chosen in the new list.
                for (int r = 0; r < instrument_model->rowCount(); ++r)
                    if (instrument_model->at(r)->id == keep) {
                        // The view works with the filter's rows, so the source row has to be
                        // mapped. A row the filter hides gives an invalid index.
                        const QModelIndex index =
                            instrument_filter->mapFromSource(instrument_model->index(r, 0));
                        // Without this, moving the current row would call follow_selection and
                        // start a reading of its own, besides the choose below.
                        const QSignalBlocker quiet(instruments->selectionModel());
                        instruments->selectionModel()->setCurrentIndex(
                            index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
                    }
                // Reads the records again even though the instrument is the same, since the
                // archive or the range may have changed. This also happens if the new list no
                // longer contains it.
                if (keep >= 0) choose(keep);
            });
        },
        {}, list_key);
}

void TabArchiveDb::follow_selection() {
    // The current index is in the filter's order; used directly on the source model it would name
    // another instrument once the list is sorted or filtered. No current row becomes -1, which
    // makes choose clear the pages.
    const QModelIndex current = instrument_filter->mapToSource(instruments->currentIndex());
    const InstrumentSummary *s = current.isValid() ? instrument_model->at(current.row()) : nullptr;
    choose(s ? s->id : -1);
}

void TabArchiveDb::new_records_model(int a) {
    delete records_model;
    // The headings are given at construction, so another table layout needs a new model. The view
    // owns it as parent; the former one is deleted explicitly, or old models would pile up until
    // the view goes.
    records_model = new ArchiveModel(table_headings(table_of(a)), records->font(), records);
    show_records(records, records_model);
    shown_archive_ = a;
}

void TabArchiveDb::choose(int64_t instrument) {
    instrument_ = instrument;
    // Invalidates the chart and completeness steps still waiting for the previous choice.
    ++shown_serial_;
    const int a = chosen_archive();
    // Archives that share a table layout keep the model and just get other rows. shown_archive_ is
    // updated in either case, because save_csv takes the layout from it.
    if (table_of(a) != table_of(shown_archive_) || !records_model) new_records_model(a);
    shown_archive_ = a;
    // Emptied before the reading starts, so the old rows never stand under the new instrument's
    // name, and saving is off until there are rows to save.
    records_model->clear();
    shown_rows_.reset();
    save->setEnabled(false);
    chart->set(nullptr, a);
    if (instrument < 0) {
        records_title->setText(QStringLiteral("Выберите прибор в списке"));
        completeness->show_text(QStringLiteral("Выберите прибор в списке"));
        return;
    }
    QString who;
    // Looks the name up by id, since the view's order may differ from the model's. An id not in
    // the list leaves the name empty.
    for (int r = 0; r < instrument_model->rowCount(); ++r)
        if (instrument_model->at(r)->id == instrument)
            who = instrument_model->data(instrument_model->index(r, 0)).toString();
    records_title->setText(QStringLiteral("%1: чтение…").arg(who));
    completeness->show_text(QStringLiteral("%1: чтение…").arg(who));
    const DbTarget where = target();
    const int64_t start = range_from(), end = range_to();
    submit(
        [this, where, instrument, a, start, end, who](const JobRunner::Context &job) {
            ArchiveReader db;
            QString why;
            std::shared_ptr<const DbRecordChunk> rows;
            std::optional<Completeness> periods;
            if (!db.open(where)) {
                why = db.error();
            } else {
                rows = ::records(db, instrument, a, start, end, &why);
                // Completeness makes sense only for archives kept by period, and only once the
                // records have been read.
                if (rows && periodic_archive(a))
                    periods = ::completeness(db, instrument, a, start, end, &why);
            }
            // A missing `periods` is an error only for a periodic archive; for the others it is
            // the normal case and the records are shown without it.
            if (!rows || (periodic_archive(a) && !periods))
                return job.post([this, why, who] {
                    const QString text = QStringLiteral("%1: ошибка чтения базы: %2").arg(who, why);
                    records_title->setText(text);
                    completeness->show_text(text);
                    failed(text, false);
                });
            // Built within the job, so the posted step has only to append it. The pointer leads to
            // a local of this job, so DbTableChunk must take what it needs during construction.
            auto table =
                std::make_shared<const DbTableChunk>(rows, periods ? &*periods : nullptr, a);
            job.post([this, rows, periods, table, a, start, end, who] {
                // Keeps the same chunk the table displays, so a later save needs no second query.
                shown_rows_ = table;
                records_model->append(RowChunks{table});
                // An empty result is shown as zero records, with nothing to save.
                save->setEnabled(rows->size() > 0);
                QString text = QStringLiteral("%1, архив «%2»: записей %3")
                                   .arg(who, archive_name(a))
                                   .arg(rows->size());
                // For periodic archives the title tells apart periods the instrument itself lacks
                // and those never collected.
                if (periods)
                    text += QStringLiteral(", отсутствуют в приборе %1, не собрано %2")
                                .arg(periods->absent)
                                .arg(periods->never_collected);
                records_title->setText(text);
                // The chart and the grids each in a turn of their own: together
                // with the table they would hold the window for tens of ms.
                later([this, rows, a] { chart->set(rows, a); });
                later([this, periods, a, start, end] {
                    if (periods) return completeness->show_periods(*periods, a, start, end);
                    completeness->show_text(
                        QStringLiteral("Архив «%1» ведётся не по периодам: полнота не "
                                       "определяется")
                            .arg(archive_name(a)));
                });
            });
        },
        {}, instrument_key);
}

void TabArchiveDb::save_csv() {
    // Nothing has been read yet, or the reading has been cleared.
    if (!shown_rows_) return;
    const QString path = dialogs::save_csv_file_name(
        this, dialogs::suggested_name(QStringLiteral("архив из базы"), {}, QStringLiteral(".csv")));
    if (path.isEmpty()) return;
    const Table table = table_of(shown_archive_);
    // Shares ownership of the rows, so choosing another instrument during the write neither frees
    // nor changes what goes into the file.
    const RowChunks rows{shown_rows_};
    save->setEnabled(false);
    // The result is shared between the job, which writes it, and the finishing callback, which
    // reads it afterwards. A local captured by reference would be gone by then.
    auto saved = std::make_shared<bool>(false);
    auto why = std::make_shared<QString>();
    submit(
        [path, table, rows, saved, why](const JobRunner::Context &) {
            *saved = save_export_rows(path, table, rows, why.get());
        },
        [this, path, saved, why] {
            // Looks at what is shown now, not at what was saved: another instrument may have been
            // chosen in the meantime and still be loading.
            save->setEnabled(shown_rows_ != nullptr);
            if (*saved) return dialogs::saved(path);
            dialogs::save_failed(path, *why, this);
        },
        0);
}

void TabArchiveDb::save_report(bool pdf) {
    const bool all = report_scope->currentIndex() == 1;
    // Checked before the file dialog, so the user isn't asked for a name that can't be used.
    if (!all && instrument_ < 0)
        return failed(QStringLiteral("Выберите прибор в списке или «Все приборы»"), true);
    // Reduced to the first of the month, whatever day the date field carries.
    const QDate month(report_month->date().year(), report_month->date().month(), 1);
    const QString suffix = pdf ? QStringLiteral(".pdf") : QStringLiteral(".csv");
    const QString name = dialogs::suggested_name(
        QStringLiteral("отчёт о потреблении %1").arg(month.toString(QStringLiteral("yyyy-MM"))), {},
        suffix);
    const QString path = pdf ? dialogs::save_as(suffix, {dialogs::filter::pdf}, name, this)
                             : dialogs::save_csv_file_name(this, name);
    if (path.isEmpty()) return;
    // Both buttons go off together, so a second report can't start while this one is being
    // written; both come back on success and on failure.
    report_pdf->setEnabled(false);
    report_csv->setEnabled(false);
    const DbTarget where = target();
    // -1 asks consumption for all instruments. Read here, so a later change of selection doesn't
    // affect the report.
    const int64_t instrument = all ? -1 : instrument_;
    auto why = std::make_shared<QString>();
    // Doubles as the success mark: it stays -1 on every early return and becomes 0 or more only
    // after the file has been written.
    auto gaps = std::make_shared<int>(-1);
    submit(
        [where, instrument, month, pdf, path, why, gaps](const JobRunner::Context &) {
            ArchiveReader db;
            if (!db.open(where)) {
                *why = db.error();
                return;
            }
            const auto list = consumption(db, instrument, month, why.get());
            if (!list) return;
            const bool written =
                pdf ? write_report_pdf(
                          path, consumption_report(*list, month, QDateTime::currentDateTime()),
                          why.get())
                    : save_export(path, consumption_csv(*list), why.get());
            if (!written) return;
            *gaps = 0;
            // Counts the instruments whose data has gaps: five instruments with two incomplete
            // give 2.
            for (const InstrumentConsumption &c : *list) *gaps += c.complete() ? 0 : 1;
        },
        [this, path, why, gaps] {
            report_pdf->setEnabled(true);
            report_csv->setEnabled(true);
            // A negative count means the open, the query or the write failed, and why holds the
            // reason that step gave.
            if (*gaps < 0) return dialogs::save_failed(path, *why, this);
            dialogs::saved(path);
            state->setStyleSheet({});
            // The report is saved despite gaps; the state line only says how many instruments they
            // affect.
            state->setText(*gaps == 0 ? QStringLiteral("Отчёт о потреблении: данные полные")
                                      : QStringLiteral("Отчёт о потреблении: приборов с "
                                                       "пропусками %1")
                                            .arg(*gaps));
        },
        0);
}
