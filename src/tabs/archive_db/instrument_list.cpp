/*
 * Turns the summaries handed over by set() into table cells, sort keys, tooltips and colours.
 * Everything the view asks for comes through data(), which finds the summary by row and passes it
 * to a helper for the role. The chosen archive and the time given to set() are shared state: the
 * first picks which collection time shows, the second decides which rows are stale. The filter on
 * top sorts by the model's typed keys but searches the displayed texts.
 */
#include "tabs/archive_db/instrument_list.h"

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QTimeZone>

namespace {

// The limit is exceeded only by a longer silence: exactly 86400 s is not yet stale, 86401 s is.
constexpr qint64 day_s = 24 * 3600;

// In the order of the Column enum, since headerData() indexes this list by section; a new column
// needs its heading at the same place.
const char *const headings[] = {"Прибор",       "Линия",     "Адрес", "Последний ответ",
                                "Архив собран", "Пропусков", "Сбоев", "Последняя ошибка"};

// Indexed by archive number, so the order here must follow that numbering. The array has a fixed
// size, so leaving a name out still compiles and shifts the later ones.
const char *const archive_names[archive_count] = {"Часовой",
                                                  "Суточный",
                                                  "Месячный",
                                                  "Произвольный",
                                                  "Часовой температуры",
                                                  "Суточной температуры",
                                                  "Дозатор 1",
                                                  "Дозатор 2",
                                                  "Дозатор 3",
                                                  "Дозатор 4",
                                                  "НС канала 1",
                                                  "НС канала 2",
                                                  "НС канала 3",
                                                  "НС канала 4",
                                                  "Общие НС",
                                                  "Отказов",
                                                  "Смен режима"};

// An unnamed instrument shows its bare identification rather than empty text followed by brackets.
QString who_text(const InstrumentSummary &s) {
    return s.name.isEmpty() ? s.identification
                            : QStringLiteral("%1 (%2)").arg(s.name, s.identification);
}

}  // namespace

// A number outside 0..archive_count-1 gives a null string, not an error.
QString archive_name(int archive) {
    return archive >= 0 && archive < archive_count ? QString::fromUtf8(archive_names[archive])
                                                   : QString();
}

QString db_time_text(const QDateTime &utc) {
    return utc.isValid() ? utc.toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm"))
                         : QStringLiteral("—");
}

InstrumentListModel::InstrumentListModel(QObject *parent) : QAbstractTableModel(parent) {}

// The archive must lie within 0..archive_count-1, because display() and sort_key() index last_ok
// with it unchecked. The time is kept rather than read afresh, so all rows are judged against one
// moment, and a row does not turn stale until set() is called again.
void InstrumentListModel::set(std::vector<InstrumentSummary> rows, int archive, QDateTime now_utc) {
    beginResetModel();
    rows_ = std::move(rows);
    archive_ = archive;
    now_ = std::move(now_utc);
    endResetModel();
}

// The pointer leads into rows_, so it holds only until the next set(); a row out of range gives
// null.
const InstrumentSummary *InstrumentListModel::at(int row) const {
    return row >= 0 && size_t(row) < rows_.size() ? &rows_[size_t(row)] : nullptr;
}

// False for a row that does not exist, so callers need no range check of their own.
bool InstrumentListModel::stale(int row) const {
    const InstrumentSummary *s = at(row);
    // Never answered since the collector kept the time: nobody knows it is alive.
    return s && (!s->last_seen.isValid() || s->last_seen.secsTo(now_) > day_s);
}

// A table has no children: a valid parent must report no rows, or a view could take the cells for
// tree nodes.
int InstrumentListModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

int InstrumentListModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : columns;
}

// A dash stands for what is not known. The address depends on the line, not on its own value:
// without a line the stored number would look like a real address. A negative missing count means
// no count, which differs from 0, where nothing is missing.
QVariant InstrumentListModel::display(const InstrumentSummary &s, int column) const {
    switch (column) {
        case who:
            return who_text(s);
        case line:
            return s.last_line.isEmpty() ? QStringLiteral("—") : s.last_line;
        case address:
            return s.last_line.isEmpty() ? QStringLiteral("—") : QString::number(s.last_address);
        case last_seen:
            return db_time_text(s.last_seen);
        case last_ok:
            return db_time_text(s.last_ok[size_t(archive_)]);
        case missing:
            return s.missing < 0 ? QStringLiteral("—") : QString::number(s.missing);
        case failed:
            return QString::number(s.failed_runs);
        case last_error:
            return s.last_error;
    }
    return {};
}

// Dates and counts sort by value, as their texts would not: "10" comes before "9", and "02.01"
// before "31.12" of the year before. An unknown time becomes -1 and a negative missing count stays
// negative, so both sort below the known values. Other columns sort by their displayed text in
// lower case.
QVariant InstrumentListModel::sort_key(const InstrumentSummary &s, int column) const {
    const auto time = [](const QDateTime &t) { return t.isValid() ? t.toSecsSinceEpoch() : -1; };
    switch (column) {
        case address:
            return s.last_address;
        case last_seen:
            return time(s.last_seen);
        case last_ok:
            return time(s.last_ok[size_t(archive_)]);
        case missing:
            return s.missing;
        case failed:
            return s.failed_runs;
        default:
            return display(s, column).toString().toLower();
    }
}

QString InstrumentListModel::stale_tip(const InstrumentSummary &s) const {
    if (!s.last_seen.isValid()) return QStringLiteral("Время последнего ответа неизвестно");
    return QStringLiteral("Не отвечает с %1").arg(db_time_text(s.last_seen));
}

// Lists all archives that have a time, not just the chosen one, so the tip tells more than the
// cell it belongs to.
QString InstrumentListModel::collected_tip(const InstrumentSummary &s) const {
    QStringList lines;
    for (int a = 0; a < archive_count; ++a)
        if (s.last_ok[size_t(a)].isValid())
            lines << QStringLiteral("%1: %2").arg(archive_name(a),
                                                  db_time_text(s.last_ok[size_t(a)]));
    return lines.isEmpty() ? QStringLiteral("Ни один архив не собран")
                           : QStringLiteral("Последний успешный сбор\n") + lines.join(u'\n');
}

QVariant InstrumentListModel::data(const QModelIndex &index, int role) const {
    const InstrumentSummary *s = index.isValid() ? at(index.row()) : nullptr;
    if (!s) return {};
    switch (role) {
        case Qt::DisplayRole:
            return display(*s, index.column());
        case sort_role:
            return sort_key(*s, index.column());
        // The order decides which tip wins. The collection column keeps its list even on a stale
        // row; elsewhere staleness comes before the last error, so the full error text shows as a
        // tip only for an instrument that is not stale.
        case Qt::ToolTipRole: {
            if (index.column() == last_ok) return collected_tip(*s);
            if (stale(index.row())) return stale_tip(*s);
            if (index.column() == last_error && !s->last_error.isEmpty()) return s->last_error;
            return {};
        }
        case Qt::BackgroundRole:
            return stale(index.row()) ? QBrush(QColor(255, 215, 205)) : QVariant();
        case Qt::ForegroundRole:
            return stale(index.row()) ? QBrush(QColor(150, 20, 0)) : QVariant();
        case Qt::TextAlignmentRole:
            return index.column() == address || index.column() == missing ||
                           index.column() == failed
                       ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                       : QVariant();
    }
    return {};
}

QVariant InstrumentListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= columns) return {};
    if (role == Qt::DisplayRole) return QString::fromUtf8(headings[section]);
    if (role == Qt::ToolTipRole && section == missing)
        return QStringLiteral("Периоды выбранного архива в диапазоне без записи в базе");
    return {};
}

// Key column -1 makes the filter search all columns, and a row stays if one of them matches. Only
// the sort role is changed; the filter role remains the display text, so the user searches for
// what is on the screen.
InstrumentFilter::InstrumentFilter(QObject *parent) : QSortFilterProxyModel(parent) {
    setSortRole(InstrumentListModel::sort_role);
    setFilterKeyColumn(-1);
    setFilterCaseSensitivity(Qt::CaseInsensitive);
}
