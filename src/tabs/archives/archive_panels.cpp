// The panels of the archive sub-tabs. Every field edits the tab's shared
// value, so a value typed on one sub-tab is there on the others.
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "engine/action.h"
#include "engine/form.h"
#include "tabs/archives/archive_model.h"
#include "tabs/archives/archives.h"

namespace {

constexpr const char *choice_chanel_list[] = {"№1", "№2", "№3", "№4"};
constexpr const char *choice_archive_list[] = {"Канал 1", "Канал 2", "Канал 3", "Канал 4",
                                               "Дискр. выход"};

QLabel *label(const char *text, QWidget *parent) {
    return new QLabel(QString::fromUtf8(text), parent);
}

}  // namespace

int Tab4::count_index() const {
    switch (tab_id) {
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

void Tab4::create_frame_date(QGridLayout *grid) {
    QWidget *f = panel_.frame;
    grid->addWidget(label("Время последней записи", f), 0, 0);
    panel_.last_time = new QLabel(fields_.last_time, f);
    grid->addWidget(panel_.last_time, 0, 1);
    panel_.get = new QPushButton(QStringLiteral("Получить"), f);
    connect_action(panel_.get, [this] { read_perid_archivation_nofree(); });
    grid->addWidget(panel_.get, 0, 2);
    add_range(grid);
    add_progress(grid, 3, false);
}

void Tab4::create_frame_free(QGridLayout *grid) {
    QWidget *f = panel_.frame;
    grid->addWidget(label("Время последней записи", f), 0, 0);
    panel_.last_time = new QLabel(fields_.last_time, f);
    grid->addWidget(panel_.last_time, 0, 1);
    grid->addWidget(label("Период архивации", f), 0, 2);
    panel_.archive_period = new QLabel(fields_.archive_period, f);
    grid->addWidget(panel_.archive_period, 0, 3);
    panel_.get = new QPushButton(QStringLiteral("Получить"), f);
    connect_action(panel_.get, [this] { read_perid_archivation_free(); });
    grid->addWidget(panel_.get, 0, 4);
    add_range(grid);
    add_progress(grid, 3, true);
}

void Tab4::create_frame_dose_ns(QGridLayout *grid) {
    QWidget *f = panel_.frame;
    if (tab_id == SubTab::doser) {
        grid->addWidget(label("Выбор канала", f), 0, 0);
        panel_.choice = combo(choice_chanel_list, fields_.channel, f);
    } else {
        grid->addWidget(label("Выбор архива", f), 0, 0);
        panel_.choice = combo(choice_archive_list, fields_.archive, f);
    }
    grid->addWidget(panel_.choice, 0, 1);
    create_frame_reject_change_mode(grid, 1);
}

void Tab4::create_frame_reject_change_mode(QGridLayout *grid, int row) {
    QWidget *f = panel_.frame;
    grid->addWidget(label("1-ая запись", f), row, 0);
    panel_.first = entry(fields_.first, f);
    grid->addWidget(panel_.first, row, 1);
    grid->addWidget(label("Кол-во", f), row, 2);
    panel_.count = entry(fields_.count[size_t(count_index())], f);
    grid->addWidget(panel_.count, row, 3);
    panel_.read = new QPushButton(QStringLiteral("Прочитать"), f);
    panel_.cancel = new QPushButton(QStringLiteral("Отмена"), f);
    grid->addWidget(panel_.read, row, 4);
    grid->addWidget(panel_.cancel, row, 5);
    add_progress(grid, row + 1, false);
}

void Tab4::create_frame_clean(QGridLayout *grid) {
    QWidget *f = panel_.frame;
    grid->addWidget(label("Выбор параметров очистки:", f), 0, 0);
    panel_.all_archives = new QCheckBox(QStringLiteral("Все архивы"), f);
    panel_.all_journals = new QCheckBox(QStringLiteral("Все журналы"), f);
    panel_.all_archives->setChecked(fields_.all_archives);
    panel_.all_journals->setChecked(fields_.all_journals);
    connect(panel_.all_archives, &QCheckBox::toggled, this,
            [this](bool on) { fields_.all_archives = on; });
    connect(panel_.all_journals, &QCheckBox::toggled, this,
            [this](bool on) { fields_.all_journals = on; });
    grid->addWidget(panel_.all_archives, 1, 0);
    grid->addWidget(panel_.all_journals, 2, 0);
    panel_.clean = new QPushButton(QStringLiteral("Очистить"), f);
    connect_action(panel_.clean, [this] { cleanarchive(); });
    grid->addWidget(panel_.clean, 3, 0);
}

// "От" and "До" with their entries, "Прочитать" and "Отмена".
void Tab4::add_range(QGridLayout *grid) {
    QWidget *f = panel_.frame;
    grid->addWidget(label("От", f), 1, 0);
    grid->addWidget(label("До", f), 1, 1);
    panel_.read = new QPushButton(QStringLiteral("Прочитать"), f);
    panel_.cancel = new QPushButton(QStringLiteral("Отмена"), f);
    grid->addWidget(panel_.read, 1, 2);
    grid->addWidget(panel_.cancel, 1, 3);
    panel_.from = entry(fields_.from, f);
    panel_.to = entry(fields_.to, f);
    grid->addWidget(panel_.from, 2, 0);
    grid->addWidget(panel_.to, 2, 1);
}

// The progress label, the reading period on the free-period panel, and
// "Сохранить архив". The read buttons exist by now.
void Tab4::add_progress(QGridLayout *grid, int row, bool with_period) {
    QWidget *f = panel_.frame;
    panel_.progress = new QLabel(progress_idle, f);
    grid->addWidget(panel_.progress, row, 0);
    int column = 1;
    if (with_period) {
        grid->addWidget(label("Период чтения, с", f), row, column++);
        panel_.period = entry(fields_.read_period, f);
        grid->addWidget(panel_.period, row, column++);
    }
    panel_.save = new QPushButton(QStringLiteral("Сохранить архив"), f);
    grid->addWidget(panel_.save, row, column, Qt::AlignLeft);

    panel_.cancel->setEnabled(false);
    connect_action(panel_.read, [this] { process_archive_settings(); });
    connect_action(panel_.cancel, [this] { cancelarchive(); });
    connect_action(panel_.save, [this] { write_data_to_file(); });
}

void Tab4::add_table(Table table) {
    panel_.table = new QTableView(panel_.frame);
    panel_.model = new ArchiveModel(table_headings(table), panel_.table->font(), panel_.table);
    panel_.table->setModel(panel_.model);
    panel_.table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    panel_.table->setWordWrap(false);
    panel_.table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    panel_.table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Fixed sizes: a long read never makes the view measure its cells. The
    // model widens a column when a wider text comes.
    QHeaderView *rows = panel_.table->verticalHeader();
    rows->hide();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setDefaultSectionSize(fontMetrics().height() + 6);
    QHeaderView *columns = panel_.table->horizontalHeader();
    columns->setSectionResizeMode(QHeaderView::Fixed);
    for (int c = 0; c < panel_.model->columnCount(); ++c)
        columns->resizeSection(c, panel_.model->column_width(c));
    connect(panel_.model, &ArchiveModel::column_width_changed, columns,
            &QHeaderView::resizeSection);
    panel_.frame->layout()->addWidget(panel_.table);
}
