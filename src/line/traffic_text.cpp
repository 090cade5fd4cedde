/*
 * Turns logged transactions and their statistics into Russian text for table cells, tips, copied
 * rows, summary lines and a cp1251 CSV. The cells on screen, a copied row and a CSV line get their
 * text through cell_text, which picks a helper by column, so the wording agrees wherever an entry
 * is shown. The functions table, indexed by Op, supplies the function code, register count and
 * name behind the operation texts. save_csv walks the log by sequence number in batches and puts
 * the file in place only after the last write succeeds.
 */
#include "line/traffic_text.h"

#include <QDateTime>
#include <QSaveFile>
#include <cstdint>

#include "core/archive_export.h"
#include "core/checks.h"
#include "core/codec.h"
#include "core/cp1251.h"

namespace traffic {

namespace {

// Pads with a leading zero to two decimal digits: 7 gives "07", while 123 keeps its three.
QString two(int v) {
    return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0'));
}

// Four upper-case hex digits per word, so 26 reads "001A". Only the first value_count elements
// count; whatever the array holds beyond them is not read.
QString words_hex(const Entry &e) {
    QStringList w;
    for (int i = 0; i < e.value_count; ++i)
        w << QStringLiteral("%1").arg(e.values[size_t(i)], 4, 16, QLatin1Char('0')).toUpper();
    return w.join(QLatin1Char(' '));
}

// The words as the operation means them.
QString decoded(const Entry &e) {
    const auto &v = e.values;
    // The number of words picks the reading, and for two words the operation decides as well,
    // since the same 32 bits may be a float, a date or an integer. Other counts, such as 0 or 3,
    // give an empty text.
    switch (e.value_count) {
        case 1:
            return QString::number(v[0]);
        case 2: {
            const uint32_t pattern = join_words(v[0], v[1]);
            if (e.op == Op::read_reg_entry || e.op == Op::read_reg_entry_input ||
                e.op == Op::write_reg_entry)
                return QString::number(double(float_of(pattern)), 'g', 7);
            if (e.op == Op::read_date || e.op == Op::write_date) return seconds_to_date(pattern);
            // The cast makes the number signed: the pattern FFFFFFFE prints as -2, not 4294967294.
            return QString::number(int32_t(pattern));
        }
        // The first pair of words is a signed integer and the second a float. They are shown side
        // by side, for example "1200 + 0.25", not added, so that neither part loses digits to the
        // other.
        case 4:
            return QStringLiteral("%1 + %2")
                .arg(int32_t(join_words(v[0], v[1])))
                .arg(double(float_of(join_words(v[2], v[3]))), 0, 'g', 7);
        default:
            return {};
    }
}

QString address_text(const Entry &e) {
    switch (e.op) {
        case Op::build_server:
        case Op::close_connection:
        case Op::identification:
            return QStringLiteral("адрес %1").arg(e.address);
        case Op::build_server_tcp:
            return QStringLiteral("%1, адрес %2")
                .arg(QString::fromStdString(log().place_text(e.place)))
                .arg(e.address);
        case Op::reconnect:
            return QString::fromStdString(log().place_text(e.place));
        case Op::read_archive: {
            const auto &s = e.values;
            QString selector;
            // In this mode the six values hold the time first, smallest unit first, and the date
            // after it: 5, 30, 14, 1, 2, 24 reads "01/02/24 14:30:05". The count is tested because
            // fewer values would leave some of these elements without meaning.
            if (e.archive_mode == 1 && e.value_count >= 6)
                selector =
                    QStringLiteral("%1/%2/%3 %4:%5:%6")
                        .arg(two(s[3]), two(s[4]), two(s[5]), two(s[2]), two(s[1]), two(s[0]));
            else if (e.value_count >= 2)
                selector = QStringLiteral("№ %1").arg(s[0] << 8 | s[1]);
            return QStringLiteral("архив %1, %2").arg(e.address).arg(selector);
        }
        default:
            // Zero or a negative address counts as no address and leaves the cell blank.
            return e.address > 0 ? QString::number(e.address) : QString();
    }
}

// The function code an operation's frames carry (0: no request), and the
// registers a register operation reads or writes.
struct Function {
    // Code 0 makes function_text show the bare name. A register count of 0 makes asked_text fall
    // back on address_text, as for the archive and identification requests, which have a code but
    // no count.
    uint8_t code = 0;
    uint8_t registers = 0;
    const char *name = "";
};

// Indexed by Op. The codes are those of the frames the library sends for
// each call (register_call.cpp, archive_call.cpp).
constexpr Function functions[] = {
    {0, 0, "открытие линии"},                  // build_server
    {0, 0, "закрытие линии"},                  // close_connection
    {0x03, 1, "Чтение регистров хранения"},    // read_discrete_output_type
    {0x03, 2, "Чтение регистров хранения"},    // read_discrete_output_type32
    {0x03, 2, "Чтение регистров хранения"},    // read_reg_entry
    {0x04, 1, "Чтение входных регистров"},     // read_discrete_input
    {0x04, 2, "Чтение входных регистров"},     // read_discrete_input32
    {0x04, 2, "Чтение входных регистров"},     // read_reg_entry_input
    {0x04, 4, "Чтение входных регистров"},     // read_discrete_input64
    {0x06, 1, "Запись регистра"},              // write_discrete_output_type
    {0x10, 2, "Запись нескольких регистров"},  // write_discrete_output_type32
    {0x10, 2, "Запись нескольких регистров"},  // write_reg_entry
    {0x03, 2, "Чтение регистров хранения"},    // read_date
    {0x10, 2, "Запись нескольких регистров"},  // write_date
    {0x03, 1, "Чтение регистров хранения"},    // read_time_mode
    {0x06, 1, "Запись регистра"},              // write_time_mode
    {0x41, 0, "Чтение архива"},                // read_archive
    {0x11, 0, "Идентификация"},                // identification
    {0, 0, "открытие линии"},                  // build_server_tcp
    {0, 0, "повторное соединение"},            // reconnect
};
// Catches a row missing at the end or an Op added after reconnect. It compares sizes only, so two
// rows in the wrong order still compile: move a row together with its enumerator.
static_assert(std::size(functions) == size_t(Op::reconnect) + 1);

// What the request asked for, as far as the entry knows it.
QString asked_text(const Entry &e) {
    // Register operations show the address and how many registers it covers, so address 100 with
    // one register reads "100, 1 рег.". The count comes from the table, not from the entry.
    const Function f = functions[size_t(e.op)];
    if (f.registers > 0)
        return e.address > 0 ? QStringLiteral("%1, %2 рег.").arg(e.address).arg(f.registers)
                             : QString();
    return address_text(e);
}

QString op_text(const Entry &e) {
    // The colon is added only if something follows it; an operation without an address shows its
    // function alone.
    const QString function = function_text(e.op), asked = asked_text(e);
    return asked.isEmpty() ? function : function + QStringLiteral(": ") + asked;
}

// A frame in lines of a few bytes each: a tip as wide as a whole archive
// reply would leave a small screen.
QString frame_lines(const uint8_t *bytes, int len) {
    if (len == 0) return QStringLiteral("нет");
    // A frame of 60 bytes becomes lines of 24, 24 and 12; the std::min in the loop keeps the last
    // line from reading past the frame.
    constexpr int per_line = 24;
    QStringList lines;
    for (int at = 0; at < len; at += per_line)
        lines << hex_text(bytes + at, std::min(per_line, len - at));
    // The eight blanks put the continuation lines under the first byte: cell_tip starts the two
    // frames with "Запрос: " and "Ответ:  ", each eight characters wide. Change the three
    // together.
    return lines.join(QStringLiteral("\n        "));
}

// Local time with milliseconds. Rows of one second share their text up to
// the milliseconds: each conversion to local time asks the system for the
// zone again, and a repaint or a save would do it for every row.
QString time_text(int64_t ms) {
    // One cache per thread, so a table being painted and a file being saved elsewhere need no
    // lock. INT64_MIN can't equal a second derived from milliseconds, so the first call always
    // fills head.
    thread_local int64_t second = INT64_MIN;
    thread_local QString head;
    // Rounds down for times before 1970 too, which keeps the remainder within 0 to 999: -1 ms
    // gives second -1 and 999 ms. Plain division would give second 0 and -1 ms.
    const int64_t s = ms >= 0 ? ms / 1000 : (ms - 999) / 1000;
    if (s != second) {
        head = QDateTime::fromSecsSinceEpoch(s).toString(QStringLiteral("dd.MM.yyyy hh:mm:ss."));
        second = s;
    }
    return head + QStringLiteral("%1").arg(ms - s * 1000, 3, 10, QLatin1Char('0'));
}

QString values_text(const Entry &e) {
    // The values of an archive read are its selector, which address_text already shows, so this
    // cell stays empty for it.
    if (e.op == Op::read_archive || e.value_count == 0) return {};
    // The decoded value comes first, then the raw words, as in "26 [001A]".
    return QStringLiteral("%1 [%2]").arg(decoded(e), words_hex(e));
}

}  // namespace

QStringList column_titles() {
    // In the order of Column: the CSV matches titles to cells by position alone, so a new column
    // needs its place in both.
    return {QStringLiteral("Время"),      QStringLiteral("Вкладка"),  QStringLiteral("Операция"),
            QStringLiteral("Адрес"),      QStringLiteral("Значения"), QStringLiteral("Результат"),
            QStringLiteral("Отклик, мс"), QStringLiteral("Попытка"),  QStringLiteral("Запрос"),
            QStringLiteral("Ответ")};
}

QString function_text(Op op) {
    const Function f = functions[size_t(op)];
    const QString name = QString::fromUtf8(f.name);
    if (f.code == 0) return name;
    // toUpper runs before the name is put in, so it touches only the hex digits of the code and
    // the name keeps its own case. Code 3 gives "03" before the name.
    return QStringLiteral("%1 %2").arg(f.code, 2, 16, QLatin1Char('0')).toUpper().arg(name);
}

QString tab_title(int tab) {
    static const char *titles[] = {
        "Параметры программы", "Периферия",    "Дозатор",     "Архивы",
        "Измерения",           "Состояние",    "Калибровка",  "Параметры",
        "Настройки сигнала",   "Сист. настр.", "Конфигурация"};
    // tab_count bounds the index, and the compiler doesn't tie it to the array's length: a title
    // added without raising tab_count would never show, and a larger tab_count alone would read
    // past the array.
    return tab >= 0 && tab < tab_count ? QString::fromUtf8(titles[tab]) : QString();
}

QString hex_text(const uint8_t *bytes, int len) {
    // fromRawData wraps the caller's bytes without copying. They need to live only until toHex has
    // made its own array, which happens within this line.
    return QByteArray::fromRawData(reinterpret_cast<const char *>(bytes), len).toHex(' ').toUpper();
}

namespace {

// What a TCP open's result says of the gateway.
QString open_failure(int code) {
    // Each text brings its own leading ": " because result_text puts it straight after "не
    // открыт": -6 reads "не открыт: соединение отвергнуто (-6)". A code not listed adds nothing,
    // and the number in brackets still tells it apart.
    switch (code) {
        case -5:
            return QStringLiteral(": имя узла не найдено");
        case -6:
            return QStringLiteral(": соединение отвергнуто");
        case -7:
            return QStringLiteral(": нет маршрута к узлу");
        case -8:
            return QStringLiteral(": узел не ответил");
    }
    return {};
}

}  // namespace

QString result_text(const Entry &e) {
    // There is no default label, so a compiler that checks enum switches can point here when a
    // Result is added; count_ is listed just for that.
    switch (e.result) {
        case Result::ok:
            return QStringLiteral("успешно");
        case Result::no_answer:
            return QStringLiteral("нет ответа");
        case Result::bad_crc:
            return QStringLiteral("ошибка CRC");
        case Result::exception:
            return QStringLiteral("исключение %1").arg(two(e.exception_code));
        case Result::bad_reply:
            return QStringLiteral("неверный ответ");
        case Result::failed:
            return QStringLiteral("сбой");
        case Result::no_access:
            return QStringLiteral("нет доступа к порту (-3)");
        case Result::wrong_port:
            return QStringLiteral("неверный порт (-4)");
        case Result::open_failed:
            return QStringLiteral("не открыт%1 (%2)")
                .arg(open_failure(e.result_code))
                .arg(e.result_code);
        case Result::line_busy:
            return QStringLiteral("линия не затихла, не отправлено");
        case Result::closed:
            return QStringLiteral("соединение закрыто другой стороной");
        case Result::count_:
            break;
    }
    return {};
}

QString cell_text(const Entry &e, int column) {
    switch (column) {
        case col_time:
            return time_text(e.time_ms);
        case col_tab:
            return tab_title(e.tab);
        case col_op:
            return op_text(e);
        case col_address:
            return address_text(e);
        case col_values:
            return values_text(e);
        case col_result:
            return result_text(e);
        case col_round_trip:
            // Microseconds to milliseconds with one decimal: 12345 gives "12.3".
            return QString::number(e.round_trip_us / 1000.0, 'f', 1);
        case col_attempt:
            return QString::number(e.attempt);
        case col_request:
            return hex_text(e.request.data(), e.request_len);
        case col_reply:
            return hex_text(e.reply.data(), e.reply_len);
    }
    return {};
}

QString cell_tip(const Entry &e, int column) {
    switch (column) {
        case col_op:
            return QString::fromUtf8(op_name(e.op));
        case col_values:
            return values_text(e);
        case col_request:
        case col_reply:
            // An entry without frames gets no tip at all, instead of one saying "нет" twice.
            if (!e.has_frames()) return {};
            return QStringLiteral("Запрос: %1\nОтвет:  %2")
                .arg(frame_lines(e.request.data(), e.request_len),
                     frame_lines(e.reply.data(), e.reply_len));
    }
    return {};
}

QString row_text(const Entry &e) {
    QStringList cells;
    for (int c = 0; c < column_count; ++c) cells << cell_text(e, c);
    return cells.join(QLatin1Char('\t'));
}

namespace {

// The figures both texts show, failures by kind.
QString with_figures(const QString &format, const Stats &s) {
    // The format must hold the places %1 to %10 in the order of the calls below, since each arg
    // fills the lowest number left. Both callers keep to this; a figure added in the middle shifts
    // the later places in both formats.
    const auto &k = s.by_result;
    const uint64_t no_answer = k[size_t(Result::no_answer)], bad_crc = k[size_t(Result::bad_crc)],
                   exception = k[size_t(Result::exception)],
                   bad_reply = k[size_t(Result::bad_reply)];
    // The seventh figure is what remains of the failures after the four named kinds: 10 failures
    // with 4, 3, 1 and 0 leave 2. The subtraction is unsigned, so failures() must count all four
    // kinds or it would wrap to a huge number.
    return format.arg(s.requests)
        .arg(s.failures())
        .arg(no_answer)
        .arg(bad_crc)
        .arg(exception)
        .arg(bad_reply)
        .arg(s.failures() - no_answer - bad_crc - exception - bad_reply)
        .arg(s.retries)
        .arg(s.mean_round_trip_us() / 1000.0, 0, 'f', 1)
        .arg(s.round_trip_max_us / 1000.0, 0, 'f', 1);
}

}  // namespace

QString stats_text(const Stats &s) {
    QString text = with_figures(QStringLiteral("Запросов: %1, сбоев: %2 (нет ответа %3, CRC %4, "
                                               "исключений %5, неверных ответов %6, прочих %7), "
                                               "повторов: %8\nОтклик: ср. %9 мс, макс. %10 мс"),
                                s);
    // Without a positive ratio there is nothing to compare with the frames' own time, so the
    // clause is left out rather than shown as 0.
    if (s.wire_ratio() > 0)
        text += QStringLiteral(", к времени кадров при %1 бит/с: %2")
                    .arg(s.baud)
                    .arg(s.wire_ratio(), 0, 'f', 2);
    return text;
}

QString short_stats_text(const Stats &s) {
    QString text = with_figures(QStringLiteral("Запр. %1 | сбоев %2 (нет отв. %3, CRC %4, искл. "
                                               "%5, отв. %6, пр. %7) | повт. %8 | ср. %9 мс, "
                                               "макс. %10 мс"),
                                s);
    if (s.wire_ratio() > 0) text += QStringLiteral(" | ×%1").arg(s.wire_ratio(), 0, 'f', 2);
    return text;
}

namespace {

// A saved file has no tips: the library call is a column of its own.
QByteArray csv_header() {
    // The titles are joined without csv_field, so none of them may contain ";" or a quote.
    return to_cp1251(column_titles().join(QLatin1Char(';')) +
                     QStringLiteral(";Вызов библиотеки\r\n"));
}

void append_csv_line(QByteArray &out, const Entry &e) {
    QString line;
    for (int c = 0; c < column_count; ++c) {
        line += csv_field(cell_text(e, c));
        // Every cell is followed by a separator because the library call still comes after the
        // last one; the line itself ends without ";".
        line += QLatin1Char(';');
    }
    line += csv_field(QString::fromUtf8(op_name(e.op)));
    line += QStringLiteral("\r\n");
    out += to_cp1251(line);
}

}  // namespace

// Builds the whole file in memory from entries the caller already holds; save_csv makes the same
// lines without needing them all at once.
QByteArray csv_bytes(const std::vector<Entry> &entries) {
    QByteArray out = csv_header();
    for (const Entry &e : entries) append_csv_line(out, e);
    return out;
}

bool save_csv(const QString &path, const Log &log, uint64_t from, uint64_t to, const Filter &filter,
              QString *why) {
    // QSaveFile writes to a temporary file beside the target, so an existing file at path keeps
    // its content until commit.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (why) *why = file.errorString();
        return false;
    }
    constexpr qsizetype block = 256 * 1024;
    QByteArray out = csv_header();
    out.reserve(block + 4096);
    bool written = true;
    // `after` is the last sequence number dealt with: from 10 starts at 9 so that entry 10 is
    // included. A from of 0 stays 0, because 0 - 1 would wrap to the largest value and the loop
    // would not run.
    for (uint64_t after = from ? from - 1 : 0; written && after < to;) {
        // A batch of copies at a time: the ring is never copied whole.
        const auto batch = log.since(after, 1000);
        if (batch.empty()) break;
        for (const Entry &e : batch) {
            // Leaves only the inner loop. The outer one ends by itself: with to 1500 and a batch
            // ending at 2000, after becomes 2000 and the condition fails.
            if (e.seq > to) break;
            if (filter.accepts(e)) append_csv_line(out, e);
        }
        // Moves on past entries the filter refused as well; otherwise a batch with no accepted
        // entry would be fetched forever.
        after = batch.back().seq;
        // The size is checked once per batch, so out may run past the block by up to a batch of
        // lines before it is written.
        if (out.size() < block) continue;
        written = file.write(out) == out.size();
        out.clear();
    }
    // Writes what is left since the last full block. If no entry qualified, this is the header
    // alone, and the save still succeeds.
    if (written && file.write(out) == out.size() && file.commit()) return true;
    if (why) *why = file.errorString();
    file.cancelWriting();
    return false;
}

}  // namespace traffic
