/*
 * Builds the page for one archive tab: a grid of controls chosen by the tab, and below it the
 * record table, except on the cleaning page. The buttons only emit signals, so the work itself is
 * done by whoever listens. The widgets are kept in w_ for use after construction, and their
 * starting values come from the shared fields. The frame builders run in the constructor and
 * depend on order, because add_progress() connects the read and cancel buttons that an earlier
 * step must have created.
 */
#include "tabs/archives/archive_panels.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "engine/form.h"
#include "tabs/archives/archive_model.h"
#include "tabs/archives/date_picker.h"

namespace {

constexpr const char *choice_chanel_list[] = {"№1", "№2", "№3", "№4"};
constexpr const char *choice_archive_list[] = {"Канал 1", "Канал 2", "Канал 3", "Канал 4",
                                               "Дискр. выход"};

QLabel *label(const char *text, QWidget *parent) {
    return new QLabel(QString::fromUtf8(text), parent);
}

}  // namespace

// The place of a tab's count in the fields, one for each of the four tabs read by record number.
// Any other tab gives -1, which must not be used as an index.
int count_index(SubTab tab) {
    switch (tab) {
        case SubTab::doser:
            return 0;
        case SubTab::abnormal:
            return 1;
        case SubTab::failure:
            return 2;
        case SubTab::mode_change:
            return 3;
        default:
            return -1;
    }
}

// The fields are held by reference and written to by the cleaning checkboxes, so they must outlive
// the panel.
ArchivePanel::ArchivePanel(SubTab tab, ArchiveFields &fields, QWidget *parent)
    : QWidget(parent), tab_(tab), fields_(fields) {
    w_.frame = this;
    auto *box = new QVBoxLayout(this);
    auto *grid = new QGridLayout;
    grid->setAlignment(Qt::AlignLeft);
    box->addLayout(grid);

    // The default branch serves the tabs read by a plain date range; a new tab with other controls
    // needs its own case, or it gets that form.
    switch (tab_) {
        case SubTab::free_period:
            create_frame_free(grid);
            break;
        case SubTab::doser:
        case SubTab::abnormal:
            create_frame_dose_ns(grid);
            break;
        case SubTab::failure:
        case SubTab::mode_change:
            create_frame_reject_change_mode(grid, 0);
            break;
        case SubTab::cleaning:
            create_frame_clean(grid);
            break;
        default:
            create_frame_date(grid);
            break;
    }
    // Without a table to fill the height, the stretch keeps the cleaning controls at the top.
    if (tab_ == SubTab::cleaning)
        box->addStretch();
    else
        add_table();
}

// Fills row 0. The archiving period takes two more columns when shown, so the button moves from
// column 2 to column 4.
void ArchivePanel::add_last_time(QGridLayout *grid, bool free) {
    grid->addWidget(label("Время последней записи", this), 0, 0);
    w_.last_time = new QLabel(fields_.last_time, this);
    grid->addWidget(w_.last_time, 0, 1);
    int column = 2;
    if (free) {
        grid->addWidget(label("Период архивации", this), 0, column++);
        w_.archive_period = new QLabel(fields_.archive_period, this);
        grid->addWidget(w_.archive_period, 0, column++);
    }
    w_.get = new QPushButton(QStringLiteral("Получить"), this);
    // The flag goes along with the signal, so the listener knows whether the archiving period is
    // wanted as well.
    connect(w_.get, &QPushButton::clicked, this, [this, free] { emit get_pressed(free); });
    grid->addWidget(w_.get, 0, column);
}

// The last time takes row 0 and the range rows 1 and 2, which is why the progress goes to row 3.
// The range comes before it, as it makes the buttons that the progress step connects.
void ArchivePanel::create_frame_date(QGridLayout *grid) {
    add_last_time(grid, false);
    add_range(grid);
    add_progress(grid, 3, false);
}

void ArchivePanel::create_frame_free(QGridLayout *grid) {
    add_last_time(grid, true);
    add_range(grid);
    add_progress(grid, 3, true);
}

// The choice takes row 0, so the shared controls for reading by record number start at row 1 and
// their progress lands in row 2.
void ArchivePanel::create_frame_dose_ns(QGridLayout *grid) {
    if (tab_ == SubTab::doser) {
        grid->addWidget(label("Выбор канала", this), 0, 0);
        w_.choice = combo(choice_chanel_list, fields_.channel, this);
    } else {
        grid->addWidget(label("Выбор архива", this), 0, 0);
        w_.choice = combo(choice_archive_list, fields_.archive, this);
    }
    grid->addWidget(w_.choice, 0, 1);
    create_frame_reject_change_mode(grid, 1);
}

// The row is where the entries go: 0 on the failure and mode change tabs, 1 below a choice.
// Progress follows on the next row.
void ArchivePanel::create_frame_reject_change_mode(QGridLayout *grid, int row) {
    grid->addWidget(label("1-ая запись", this), row, 0);
    w_.first = entry(fields_.first, this);
    grid->addWidget(w_.first, row, 1);
    grid->addWidget(label("Кол-во", this), row, 2);
    // The index is not checked here, so only tabs for which count_index() gives 0 to 3 may come
    // this way. Each of them has its own count, while the first record number is one field for
    // all.
    w_.count = entry(fields_.count[size_t(count_index(tab_))], this);
    grid->addWidget(w_.count, row, 3);
    w_.read = new QPushButton(QStringLiteral("Прочитать"), this);
    w_.cancel = new QPushButton(QStringLiteral("Отмена"), this);
    grid->addWidget(w_.read, row, 4);
    grid->addWidget(w_.cancel, row, 5);
    add_progress(grid, row + 1, false);
}

void ArchivePanel::create_frame_clean(QGridLayout *grid) {
    grid->addWidget(label("Выбор параметров очистки:", this), 0, 0);
    w_.all_archives = new QCheckBox(QStringLiteral("Все архивы"), this);
    w_.all_journals = new QCheckBox(QStringLiteral("Все журналы"), this);
    // The boxes are set before they are connected, so restoring the state does not write it back.
    // From then on each toggle goes straight into the fields.
    w_.all_archives->setChecked(fields_.all_archives);
    w_.all_journals->setChecked(fields_.all_journals);
    connect(w_.all_archives, &QCheckBox::toggled, this,
            [this](bool on) { fields_.all_archives = on; });
    connect(w_.all_journals, &QCheckBox::toggled, this,
            [this](bool on) { fields_.all_journals = on; });
    grid->addWidget(w_.all_archives, 1, 0);
    grid->addWidget(w_.all_journals, 2, 0);
    w_.clean = new QPushButton(QStringLiteral("Очистить"), this);
    // This page has no read or cancel button and skips add_progress(), so its one button is
    // connected here.
    connect(w_.clean, &QPushButton::clicked, this, &ArchivePanel::clean_pressed);
    grid->addWidget(w_.clean, 3, 0);
}

// "От" and "До" with their entries, "Прочитать" and "Отмена".
void ArchivePanel::add_range(QGridLayout *grid) {
    grid->addWidget(label("От", this), 1, 0);
    grid->addWidget(label("До", this), 1, 1);
    w_.read = new QPushButton(QStringLiteral("Прочитать"), this);
    w_.cancel = new QPushButton(QStringLiteral("Отмена"), this);
    grid->addWidget(w_.read, 1, 2);
    grid->addWidget(w_.cancel, 1, 3);
    // The entries are made first and then handed to the calendar helper; w_ keeps the entries
    // themselves, while the grid gets what the helper returns.
    w_.from = entry(fields_.from, this);
    w_.to = entry(fields_.to, this);
    grid->addWidget(date_picker::with_calendar(w_.from, this), 2, 0);
    grid->addWidget(date_picker::with_calendar(w_.to, this), 2, 1);
}

// The progress label, the reading period on the free-period panel, and
// "Сохранить архив". The read buttons exist by now.
void ArchivePanel::add_progress(QGridLayout *grid, int row, bool with_period) {
    w_.progress = new QLabel(progress_idle, this);
    // A fixed size: a changed text then relays out nothing, where a new
    // width for every few records would lay out the whole page, the growing
    // table included, many times a second.
    w_.progress->setFixedSize(
        w_.progress->fontMetrics().horizontalAdvance(progress_done_text(9999999, 9999999)) + 8,
        w_.progress->sizeHint().height());
    grid->addWidget(w_.progress, row, 0);
    // The save buttons follow whatever stands before them: columns 1 and 2 normally, 3 and 4 when
    // the reading period is shown.
    int column = 1;
    if (with_period) {
        grid->addWidget(label("Период чтения, с", this), row, column++);
        w_.period = entry(fields_.read_period, this);
        grid->addWidget(w_.period, row, column++);
    }
    w_.save = new QPushButton(QStringLiteral("Сохранить архив"), this);
    grid->addWidget(w_.save, row, column, Qt::AlignLeft);
    w_.save_db = new QPushButton(QStringLiteral("Сохранить в базу"), this);
    grid->addWidget(w_.save_db, row, column + 1, Qt::AlignLeft);

    // Nothing is being read when the panel is made, so there is nothing to cancel yet.
    w_.cancel->setEnabled(false);
    connect(w_.read, &QPushButton::clicked, this, &ArchivePanel::read_pressed);
    connect(w_.cancel, &QPushButton::clicked, this, &ArchivePanel::cancel_pressed);
    connect(w_.save, &QPushButton::clicked, this, &ArchivePanel::save_pressed);
    connect(w_.save_db, &QPushButton::clicked, this, &ArchivePanel::save_db_pressed);
}

// Uses the box set as the panel's layout in the constructor, so it must run after that. The model
// is measured in the table's own font, or the columns would not fit their texts, and it is the
// table's child, so it is deleted with it.
void ArchivePanel::add_table() {
    w_.table = new QTableView(this);
    w_.model = new ArchiveModel(table_headings(table_of(read_params(tab_).archive)),
                                w_.table->font(), w_.table);
    show_records(w_.table, w_.model);
    layout()->addWidget(w_.table);
}
