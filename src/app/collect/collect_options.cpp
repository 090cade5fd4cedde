/*
 * Turns the collector's command line and INI files into one run for each line, or into one error
 * text that refuses them all. The arguments are parsed first, folders are expanded into files, and
 * the options given are kept in a map under the same short keys as the INI file's. Each file is
 * then settled with that map laid over it: values are merged as text, and only afterwards
 * converted, range-checked and stored in the run. The first refusal ends the work and leaves no
 * runs, so a caller cannot start half of a faulty set.
 */
#include "app/collect/collect_options.h"

#include <sys/stat.h>
#include <QCommandLineParser>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include "app/command_line.h"
#include "core/checks.h"
#include "line/link_open.h"

namespace {

// A speed has to equal one of these: 14400 is refused although it lies between two accepted
// values.
constexpr int speeds[] = {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};

// The INI file's keys, by section, as the command line names them.
const QStringList ini_keys = {"line/kind",         "line/host",         "line/tcp-port",
                              "line/connect-wait", "line/port",         "line/speed",
                              "line/wait",         "line/byte-wait",    "line/attempts",
                              "line/lock-dir",     "collect/addresses", "collect/archives",
                              "collect/since",     "collect/batch",     "collect/metrics",
                              "database/db",       "database/password"};

// Both places are filled by one call of arg, so a value that itself contains "%1" is shown as
// typed and not substituted again.
QString refuse_value(const QString &name, const QString &value) {
    return QStringLiteral("неверное значение %1: «%2»").arg(name, value);
}

// Returns false in every case, so that a check in settle can set the text and leave in one
// statement.
bool refuse(QString &error, const QString &why) {
    error = why;
    return false;
}

// One line's run from its configuration file (none: empty) and the command
// line's values over the file's.
bool settle(const QString &path, const QMap<QString, QString> &given, CollectRun &run,
            QString &error) {
    // Keyed without the section: "line/speed" from the file and --speed from the command line both
    // land under "speed". A new INI key therefore needs a last part that no other section uses.
    QMap<QString, QString> values;
    if (!path.isEmpty()) {
        // Tested before QSettings sees the path, because QSettings takes a missing file for an
        // empty one and reports no error.
        if (!QFileInfo(path).isReadable()) {
            return refuse(error, QStringLiteral("файл настроек %1 не читается").arg(path));
        }
        QSettings ini(path, QSettings::IniFormat);
        if (ini.status() != QSettings::NoError) {
            return refuse(error, QStringLiteral("файл настроек %1 испорчен").arg(path));
        }
        for (const QString &key : ini.allKeys()) {
            // In this section the key is the instrument's address and the value its name:
            // "5=Boiler" under [names] becomes names[5] = "Boiler". These keys are free, so they
            // are handled before the check against the known ones.
            if (key.startsWith(QLatin1String("names/"))) {
                const auto at = to_int(key.section('/', 1));
                const QString name = ini.value(key).toString().trimmed();
                // 1 to 247 is the range of single-device addresses in Modbus; 0 is broadcast and
                // cannot name one instrument.
                if (!at || *at < 1 || *at > 247 || name.isEmpty())
                    return refuse(
                        error,
                        QStringLiteral("файл настроек %1: неверное имя прибора %2").arg(path, key));
                // Names are compared after trimming, so two that differ only in outer spaces count
                // as the same name.
                for (const auto &[other, taken] : run.collect.names)
                    if (taken == name)
                        return refuse(
                            error, QStringLiteral("файл настроек %1: имя «%2» дано адресам %3 и %4")
                                       .arg(path, name)
                                       .arg(other)
                                       .arg(*at));
                run.collect.names[int(*at)] = name;
                continue;
            }
            // A misspelt key is an error here; ignored, it would leave the default in force
            // without a word.
            if (!ini_keys.contains(key)) {
                return refuse(
                    error, QStringLiteral("файл настроек %1: неизвестный ключ %2").arg(path, key));
            }
            const QVariant v = ini.value(key);
            // QSettings splits an unquoted value at its commas, so "addresses=1,2,3" arrives as a
            // list of three strings. The list is joined again because toString() gives an empty
            // string for such a list, and the code below expects the text as written.
            values[key.section('/', 1)] =
                v.typeId() == QMetaType::QStringList ? v.toStringList().join(',') : v.toString();
        }
        // The mask 077 keeps the permission bits of the group and of others: mode 0640 leaves 040
        // and is refused, 0600 leaves 0 and passes. If stat fails, the file is refused as well. A
        // file without a password may have any mode.
        struct stat st {};
        // A password that others could read is no secret: refused unread.
        if (values.contains("password") &&
            (::stat(QFile::encodeName(path).constData(), &st) != 0 || (st.st_mode & 077) != 0)) {
            return refuse(
                error, QStringLiteral("файл настроек %1 с паролем доступен другим пользователям: "
                                      "выполните chmod 600 %1")
                           .arg(path));
        }
    }
    // Runs after the file has been read, so an option on the command line replaces the file's
    // value of the same key. The checks below see only the merged result.
    for (auto it = given.begin(); it != given.end(); ++it) values[it.key()] = it.value();
    auto &c = run.collect;
    // "serial" is accepted without an assignment, since it is the kind the settings start with.
    // The refusal says "line" because that is the option's name, although the key is "kind".
    if (values.contains("kind")) {
        const QString k = values["kind"];
        if (k == QLatin1String("rtu-tcp"))
            c.link.kind = LineKind::rtu_over_tcp;
        else if (k == QLatin1String("modbus-tcp"))
            c.link.kind = LineKind::modbus_tcp;
        else if (k != QLatin1String("serial"))
            return refuse(error, refuse_value("line", k));
    }
    // The kind decides which keys are looked at: a serial line ignores host, tcp-port and
    // connect-wait, even with bad values in them, and a TCP line ignores port.
    if (c.link.over_tcp()) {
        c.link.host = values.value("host").trimmed().toUtf8();
        if (c.link.host.isEmpty()) {
            return refuse(error, QStringLiteral("не указан узел (--host)"));
        }
        if (values.contains("tcp-port")) {
            const auto v = to_int(values["tcp-port"]);
            if (!v || *v < 1 || *v > 65535)
                return refuse(error, refuse_value("tcp-port", values["tcp-port"]));
            c.link.tcp_port = int(*v);
        }
        if (values.contains("connect-wait")) {
            const auto v = to_float(values["connect-wait"]);
            if (!v || *v < 0.1 || *v > 60)
                return refuse(error, refuse_value("connect-wait", values["connect-wait"]));
            // Seconds become whole milliseconds, and adding 0.5 before the cast rounds to the
            // nearest: 0.1234 gives 123.4, then 123.9, stored as 123; 0.1236 gives 124.1, stored
            // as 124. The range check above keeps the result between 100 and 60000.
            c.link.connect_ms = uint32_t(*v * 1000 + 0.5);
        }
    } else {
        // A device is opened by its path, so the name is converted to the file system's encoding
        // and not to plain UTF-8 as the host is.
        c.link.port = QFile::encodeName(values.value("port"));
        if (c.link.port.isEmpty()) {
            return refuse(error, QStringLiteral("не указан порт (--port)"));
        }
    }
    if (values.contains("speed")) {
        const auto v = to_int(values["speed"]);
        if (!v || std::find(std::begin(speeds), std::end(speeds), *v) == std::end(speeds))
            return refuse(error, refuse_value("speed", values["speed"]));
        c.link.baud = int(*v);
    }
    // Both waits obey the same rules, so each key is paired with a pointer to its field in the
    // link settings. Zero is allowed here, unlike connect-wait, which starts at 0.1.
    for (const auto &[key, split] : {std::pair{QStringLiteral("wait"), &c.link.wait},
                                     {QStringLiteral("byte-wait"), &c.link.byte}}) {
        if (!values.contains(key)) continue;
        const auto v = to_float(values[key]);
        if (!v || *v < 0 || *v > 60) return refuse(error, refuse_value(key, values[key]));
        *split = split_time(*v);
    }
    if (values.contains("attempts")) {
        const auto v = to_int(values["attempts"]);
        if (!v || *v < 1 || *v > 10)
            return refuse(error, refuse_value("attempts", values["attempts"]));
        c.attempts = int(*v);
    }
    if (values.contains("batch")) {
        const auto v = to_int(values["batch"]);
        if (!v || *v < 1 || *v > 100000)
            return refuse(error, refuse_value("batch", values["batch"]));
        c.batch = int(*v);
    }
    // Empty parts are skipped and spaces around a number are dropped: "1,, 3" gives 1 and 3, in
    // the order written. One bad address refuses the whole list.
    for (const QString &a : values.value("addresses").split(',', Qt::SkipEmptyParts)) {
        const auto v = to_int(a.trimmed());
        if (!v || *v < 1 || *v > 247) return refuse(error, refuse_value("address", a));
        c.addresses.push_back(int(*v));
    }
    // Reached with no key at all and also with a list such as ",", whose parts were all skipped.
    if (c.addresses.empty()) {
        return refuse(error, QStringLiteral("не указаны адреса приборов (--address)"));
    }
    // Without the key the run keeps its default choice. A key that is present but names nothing is
    // refused, so an empty list is never taken for "all".
    if (values.contains("archives")) {
        QStringList names;
        for (const QString &n : values["archives"].split(',', Qt::SkipEmptyParts))
            names << n.trimmed();
        const auto list = archives_named(names);
        if (!list || list->empty())
            return refuse(error, refuse_value("archives", values["archives"]));
        c.archives = *list;
    }
    // Tested as an optional and not as a number: "1970-01-01" gives 0 seconds, which is a valid
    // start and passes.
    if (values.contains("since")) {
        c.since = since_seconds(values["since"]);
        if (!c.since) return refuse(error, refuse_value("since", values["since"]));
    }
    // There is no option for the password, so it can come only from the file. For the same reason
    // it never appears among the forwarded arguments, and each line takes it from its own file.
    run.db.location = values.value("db");
    run.db.password = values.value("password");
    // Assigned only when given, because the run already holds the default folder and a plain
    // value() would overwrite it with an empty string. The metrics path below needs no such care:
    // empty is its default.
    if (values.contains("lock-dir")) run.lock_dir = values["lock-dir"];
    run.metrics = values.value("metrics");
    return true;
}

}  // namespace

// Tries the longer format first; a text has to match a format whole, so a bare date fails the
// first and passes the second as midnight. Whatever fits no format gives an empty result.
std::optional<int64_t> since_seconds(const QString &text) {
    for (const char *format : {"yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd"}) {
        QDateTime t = QDateTime::fromString(text, QString::fromLatin1(format));
        if (!t.isValid()) continue;
        // Relabels the same clock reading as UTC without shifting it, so the computer's time zone
        // does not enter the result: "2024-01-02" gives 1704153600 wherever it is run.
        t.setTimeSpec(Qt::UTC);
        return t.toSecsSinceEpoch();
    }
    // The instrument's own notation is checked for its form before it is converted.
    if (pattern_check(text)) return date_to_seconds(text);
    return std::nullopt;
}

// Ends in one of three ways: help set, error set, or at least one run. On the first two the runs
// are empty.
CollectParse parse_collect_args(const QStringList &arguments) {
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral(
        "Собирает архивы приборов линий (COM-портов и шлюзов TCP) в базу данных: с каждого "
        "прибора читается только новое после последней сохранённой записи; линии из нескольких "
        "файлов настроек собираются одновременно."));
    const QCommandLineOption help({"h", "help"}, "Показать эту справку и выйти.");
    const QCommandLineOption version({"v", "version"}, "Показать версию и выйти.");
    const QCommandLineOption config(
        {"c", "config"},
        "Файл настроек линии (INI). Несколько файлов или папка с файлами *.ini: линии "
        "собираются параллельно, каждая своим процессом.",
        "файл");
    const QCommandLineOption kind(
        "line",
        "Линия: serial (COM-порт, по умолчанию), rtu-tcp (RTU поверх TCP) или modbus-tcp "
        "(шлюз Modbus TCP).",
        "вид");
    const QCommandLineOption port({"p", "port"}, "COM-порт линии, например /dev/ttyUSB0.", "порт");
    const QCommandLineOption host("host", "Узел (шлюз) линии TCP: имя или IP-адрес.", "узел");
    const QCommandLineOption tcp_port("tcp-port", "TCP-порт шлюза (по умолчанию 502).", "порт");
    const QCommandLineOption connect_wait(
        "connect-wait", "Ожидание соединения со шлюзом, с (0.1-60, по умолчанию 3).", "секунды");
    const QCommandLineOption speed({"s", "speed"}, "Скорость, бит/с (по умолчанию 19200).",
                                   "скорость");
    const QCommandLineOption wait("wait", "Ожидание ответа, с (по умолчанию 2).", "секунды");
    const QCommandLineOption byte_wait("byte-wait", "Ожидание между байтами, с (0.02).", "секунды");
    const QCommandLineOption attempts("attempts", "Попыток на запрос (по умолчанию 3).", "число");
    const QCommandLineOption address({"a", "address"},
                                     "Адреса приборов на линии через запятую (1-247).", "адреса");
    const QCommandLineOption archives(
        "archives",
        "Архивы через запятую: hourly, daily, monthly, free-period, temperature, doser, "
        "abnormal, failure, mode-change (по умолчанию все, что есть у прибора).",
        "архивы");
    const QCommandLineOption since(
        "since",
        "Первый сбор читает записи начиная с этого времени прибора (ГГГГ-ММ-ДД[ ЧЧ:ММ:СС]); "
        "по умолчанию весь архив.",
        "время");
    const QCommandLineOption db("db",
                                "База данных: файл SQLite (по умолчанию в папке данных "
                                "пользователя) или postgresql://пользователь@сервер:порт/база.",
                                "база");
    const QCommandLineOption batch("batch", "Записей в одной транзакции (по умолчанию 250).",
                                   "число");
    const QCommandLineOption lock_dir("lock-dir", "Папка файлов блокировки портов (/run/lock).",
                                      "папка");
    const QCommandLineOption quiet({"q", "quiet"}, "Без строки хода и итогов; ошибки выводятся.");
    const QCommandLineOption metrics(
        "metrics",
        "После сбора записать метрики в этот файл (формат Prometheus, для textfile collector "
        "node exporter).",
        "файл");
    // A line of a run of several: summaries for the run, one JSON object a line.
    QCommandLineOption child("line-of-run");
    child.setFlags(QCommandLineOption::HiddenFromHelp);
    p.addOptions({help,     version,      child, config, kind,      port,     host,
                  tcp_port, connect_wait, speed, wait,   byte_wait, attempts, address,
                  archives, since,        db,    batch,  lock_dir,  quiet,    metrics});

    CollectParse out;
    // parse() only reports a failure, where process() would print Qt's own message and end the
    // program.
    if (!p.parse(arguments)) {
        out.error = command_line::refusal(p, arguments);
        return out;
    }
    // Answered before anything else is checked, so --help works without a port or address. The
    // error field carries the help text; with --version it stays empty, and --help wins when both
    // are given.
    if (p.isSet(help) || p.isSet(version)) {
        out.help = true;
        out.error =
            p.isSet(help) ? command_line::help(p, QStringLiteral("flowmon-collect")) : QString();
        return out;
    }
    // A file named without -c ends up here, so it is refused and not silently left out.
    if (!p.positionalArguments().isEmpty()) {
        out.error = QStringLiteral("лишние аргументы: %1").arg(p.positionalArguments().join(' '));
        return out;
    }

    // One configuration file a line; a folder stands for its *.ini files.
    QStringList files;
    // A path that does not exist is not a folder either, so it joins the list and is refused
    // later, when settle finds it unreadable.
    for (const QString &path : p.values(config)) {
        const QFileInfo info(path);
        if (!info.isDir()) {
            files << path;
            continue;
        }
        // Sorted by name, so the lines come in the same order on every run.
        const QStringList inside =
            QDir(path).entryList({QStringLiteral("*.ini")}, QDir::Files, QDir::Name);
        // Without this check an empty folder given alone would leave the list empty and be taken
        // for a run from the command line only.
        if (inside.isEmpty()) {
            out.error = QStringLiteral("в папке %1 нет файлов настроек (*.ini)").arg(path);
            return out;
        }
        for (const QString &name : inside) files << QDir(path).filePath(name);
    }
    // These options describe one particular line and cannot hold for several files. The count is
    // taken after folders are expanded, so a folder with a single file still allows them.
    if (files.size() > 1)
        for (const QCommandLineOption *o : {&kind, &port, &host, &tcp_port, &address})
            if (p.isSet(*o)) {
                // The long name stands last in each option's list, so -p is reported as --port.
                out.error =
                    QStringLiteral("--%1: у каждой линии свой файл настроек, задайте его там")
                        .arg(o->names().last());
                return out;
            }
    // The empty path stands for the command line alone: the loop below still runs once, and settle
    // skips the file.
    if (files.isEmpty()) files << QString();
    // What a line of a run of several is given besides its file.
    QStringList forwarded;
    // Holds only the options actually typed, so a default never overrides a file. Two are renamed
    // to match the INI keys: --address becomes "addresses" and --line becomes "kind".
    QMap<QString, QString> given;
    for (const QCommandLineOption *o :
         {&kind, &port, &host, &tcp_port, &connect_wait, &speed, &wait, &byte_wait, &attempts,
          &address, &archives, &since, &db, &batch, &lock_dir, &metrics})
        if (p.isSet(*o))
            given[o == &address ? QStringLiteral("addresses")
                  : o == &kind  ? QStringLiteral("kind")
                                : o->names().last()] = p.value(*o);
    // The renamed keys would not be valid option names, but both options are refused above when
    // there are several files, the case these arguments serve. The metrics path is held back, as
    // lines sharing it would replace each other's file.
    for (auto it = given.begin(); it != given.end(); ++it)
        if (it.key() != QLatin1String("metrics"))
            forwarded << QStringLiteral("--") + it.key() << it.value();
    for (const QString &file : files) {
        CollectRun run;
        QString error;
        // Every file gets a fresh run and the same map of options, so nothing carries over from
        // one line to the next.
        if (!settle(file, given, run, error)) {
            out.error = error;
            out.runs.clear();
            return out;
        }
        run.config = file;
        run.quiet = p.isSet(quiet);
        run.forwarded = forwarded;
        out.runs.push_back(run);
    }
    // Two lines on one port or gateway would take turns on it, each failing.
    for (size_t i = 0; i < out.runs.size(); ++i)
        for (size_t j = 0; j < i; ++j)
            if (line_name(out.runs[i].collect.link) == line_name(out.runs[j].collect.link)) {
                // j is less than i, so the file given earlier is named first. The same file listed
                // twice is caught here too.
                out.error = QStringLiteral("линия %1 задана дважды: %2 и %3")
                                .arg(line_name(out.runs[i].collect.link), out.runs[j].config,
                                     out.runs[i].config);
                out.runs.clear();
                return out;
            }
    out.child = p.isSet(child);
    return out;
}
