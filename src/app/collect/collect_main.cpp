// flowmon-collect: the program's face for a scheduler. Each line's
// instruments by address, their archives into the database; several lines
// at once, a process each.
#include <unistd.h>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <cstdio>
#include <memory>

#include "app/collect/collect_metrics.h"
#include "app/collect/collect_options.h"
#include "app/qt_translation.h"
#include "app/scheduled_tool.h"
#include "engine/archive_db.h"
#include "engine/collect.h"
#include "line/config.h"
#include "line/port_lock.h"

namespace {

// 1 means that an archive or the metrics file failed, 2 that the run could not begin. A run of
// several lines ends with 0 or 1 only, since a refused line counts there as one failure among
// others.
constexpr int exit_ok = 0, exit_some_failed = 1, exit_refused = 2;

int refuse(const QString &why) {
    say(stderr, QStringLiteral("flowmon-collect: %1").arg(why));
    return exit_refused;
}

QString summary(const ArchiveSummary &s) {
    QString who = QStringLiteral("адрес %1").arg(s.address);
    if (!s.identification.isEmpty()) who += QStringLiteral(" «%1»").arg(s.identification);
    if (!s.name.isEmpty()) who += QStringLiteral(" (%1)").arg(s.name);
    // A negative archive number means the summary is about the instrument as a whole, so no
    // archive is named.
    const QString what =
        s.archive < 0 ? QString() : QStringLiteral(", %1").arg(archive_label(s.archive));
    if (!s.ok) return QStringLiteral("%1%2: ошибка: %3").arg(who, what, s.error);
    return QStringLiteral("%1%2: сохранено записей %3, запросов %4")
        .arg(who, what)
        .arg(s.rows)
        .arg(s.requests);
}

// A line of a run of several tells the run what it did, one JSON object a
// line on its standard output.
QByteArray summary_json(const ArchiveSummary &s) {
    // The compact form holds no raw line breaks, since JSON escapes those inside strings; that
    // lets the reader split the output at '\n'. The counts travel as doubles, which are exact up
    // to 2^53.
    return QJsonDocument(QJsonObject{{"address", s.address},
                                     {"identification", visible_nul(s.identification)},
                                     {"name", s.name},
                                     {"archive", s.archive},
                                     {"requests", double(s.requests)},
                                     {"rows", double(s.rows)},
                                     {"ok", s.ok},
                                     {"error", s.error}})
               .toJson(QJsonDocument::Compact) +
           '\n';
}

// The reverse of summary_json(); the keys must match on both sides. A missing archive number
// becomes -1, the value for the instrument itself.
ArchiveSummary summary_of(const QJsonObject &o) {
    ArchiveSummary s;
    s.address = o["address"].toInt();
    s.identification = o["identification"].toString();
    s.name = o["name"].toString();
    s.archive = o["archive"].toInt(-1);
    s.requests = int64_t(o["requests"].toDouble());
    s.rows = int64_t(o["rows"].toDouble());
    s.ok = o["ok"].toBool();
    s.error = o["error"].toString();
    return s;
}

// What one line came to, whether collected in this process or told by a child. `warnings` also
// carries the reason of a refusal.
struct LineRun {
    int exit = exit_ok;
    LineFigures figures;
    QStringList warnings;
};

// One line: its lock, the database, each instrument and archive in turn.
LineRun collect_line(const CollectRun &run, bool show_progress) {
    LineRun out;
    out.figures.line = line_name(run.collect.link);
    // Fills in the exit code and the reason and returns a copy, so each early way out is one
    // statement.
    const auto refused = [&](const QString &why) {
        out.exit = exit_refused;
        out.warnings << why;
        return out;
    };
    // The window checks the same folder before it opens a port. A gateway
    // serves its clients in turn: no lock there.
    qputenv("FLOWMON_LOCK_DIR", QFile::encodeName(run.lock_dir));
    // A TCP line gets a ready-made result that passes both checks below, so the rest of the
    // function need not tell the two kinds apart.
    const bool serial = !run.collect.link.over_tcp();
    const port_lock::Taken lock = serial ? port_lock::take(run.collect.link.port, run.lock_dir)
                                         : port_lock::Taken{true, {}, {}};
    if (lock.held_by)
        return refused(QStringLiteral("порт %1: %2")
                           .arg(QString::fromLocal8Bit(run.collect.link.port),
                                port_lock::busy_text(*lock.held_by)));
    if (!lock.ok) return refused(lock.error);
    // Released on every way out; a killed run leaves a stale lock that the
    // next one takes over.
    struct Unlock {
        // Created only after the lock was obtained, so the refusals above never release a lock
        // that another process holds. Being declared before the database and the collector, it is
        // destroyed after them, and the port stays locked until they are gone.
        const CollectRun &run;
        ~Unlock() {
            if (!run.collect.link.over_tcp())
                port_lock::release(run.collect.link.port, run.lock_dir);
        }
    } unlock{run};

    ArchiveDb db;
    if (!db.open(run.db)) return refused(db.error());

    std::string why;
    const QByteArray beside = QFile::encodeName(QCoreApplication::applicationDirPath() +
                                                QStringLiteral("/c_files/main.so"));
    // The copy beside the program is tried first; the configured path is used only if that one
    // does not load.
    const bool loaded =
        config::load_library(beside.constData(), why) || config::load_library(config::so_file, why);
    if (!loaded)
        return refused(
            QStringLiteral("библиотека связи не загружена: %1").arg(QString::fromStdString(why)));

    Collector collector(db, run.collect, [show_progress](const QString &text) {
        if (!show_progress) return;
        // The carriage return goes back to the start of the line and the escape sequence clears to
        // its end, so a shorter text leaves no tail of a longer one. Without a newline the text
        // needs the explicit flush.
        std::fprintf(stderr, "\r%s\033[K", text.toLocal8Bit().constData());
        std::fflush(stderr);
    });
    QElapsedTimer took;
    took.start();
    out.figures.summaries = collector.run();
    out.figures.seconds = double(took.nsecsElapsed()) / 1e9;
    // Wipes the last progress text, so that the summaries start on an empty line.
    if (show_progress) std::fputs("\r\033[K", stderr);
    for (const QString &warning : collector.warnings())
        out.warnings << QStringLiteral("предупреждение: %1").arg(warning);
    // One failed archive is enough for exit code 1; the summaries of the others are still returned
    // and reported.
    for (const ArchiveSummary &s : out.figures.summaries)
        if (!s.ok) out.exit = exit_some_failed;
    return out;
}

// Writes the figures of the run; false (said on stderr) when not written.
bool metrics_written(const QString &path, const std::vector<LineFigures> &lines) {
    // No path means that no metrics were asked for, which counts as success.
    if (path.isEmpty()) return true;
    QString unwritten;
    if (write_metrics(path, lines, QDateTime::currentSecsSinceEpoch(), unwritten)) return true;
    say(stderr, QStringLiteral("flowmon-collect: %1").arg(unwritten));
    return false;
}

// Serves two readers. As a child of all_lines() it prints JSON for the parent and leaves the
// metrics to it; otherwise it prints text for people and writes the metrics itself.
int one_line(const CollectRun &run, bool child) {
    // Progress rewrites one terminal line, which would only be clutter in a log or in the pipe a
    // parent reads.
    const bool progress = !child && !run.quiet && ::isatty(STDERR_FILENO);
    LineRun r = collect_line(run, progress);
    for (const QString &w : r.warnings) say(stderr, QStringLiteral("flowmon-collect: %1").arg(w));
    // A refused line has no summaries, and the metrics file is left untouched.
    if (r.exit == exit_refused) return exit_refused;
    if (child) {
        for (const ArchiveSummary &s : r.figures.summaries) {
            const QByteArray json = summary_json(s);
            std::fwrite(json.constData(), 1, size_t(json.size()), stdout);
        }
        std::printf("{\"seconds\":%.6f}\n", r.figures.seconds);
        std::fflush(stdout);
        return r.exit;
    }
    const bool written = metrics_written(run.metrics, {r.figures});
    // Failures go to stderr even in a quiet run; quiet silences only the successes.
    for (const ArchiveSummary &s : r.figures.summaries) {
        if (!s.ok)
            say(stderr, summary(s));
        else if (!run.quiet)
            say(stdout, summary(s));
    }
    // A run that collected everything still ends with 1 if its metrics were not written.
    return written ? r.exit : exit_some_failed;
}

// Every line at once, each a process of its own: the device library holds
// one link a process. The run ends with the slowest line.
int all_lines(const std::vector<CollectRun> &runs) {
    // `run` points into the caller's vector, which must outlive the children. The process sits
    // behind a pointer so that it keeps its address, and with it its signal connections, when the
    // vector grows and moves its elements.
    struct Child {
        const CollectRun *run;
        std::unique_ptr<QProcess> process;
        LineRun result;
    };
    std::vector<Child> children;
    QEventLoop loop;
    // Counts the processes that have not ended yet. It holds the full number before the first
    // start, so an early failure cannot bring it to zero too soon.
    size_t running = runs.size();
    for (const CollectRun &run : runs) {
        Child c{&run, std::make_unique<QProcess>(), {}};
        c.result.figures.line = line_name(run.collect.link);
        QObject::connect(c.process.get(), &QProcess::finished, &loop, [&] {
            if (--running == 0) loop.quit();
        });
        // A process that never started sends no finished().
        QObject::connect(c.process.get(), &QProcess::errorOccurred, &loop,
                         [&](QProcess::ProcessError e) {
                             // Only FailedToStart is counted here. A crash also reports an error,
                             // but finished() follows it, and counting both would end the loop
                             // while another line is still running.
                             if (e == QProcess::FailedToStart && --running == 0) loop.quit();
                         });
        children.push_back(std::move(c));
    }
    // Starting waits until every process is connected and stored, so no signal can be missed. Each
    // child is this same program with a marker option, the configuration and the options passed
    // on.
    for (Child &c : children)
        c.process->start(
            QCoreApplication::applicationFilePath(),
            QStringList{"--line-of-run", "--config", c.run->config} + c.run->forwarded);
    // If every start has already failed, quit() came before exec() and had no effect; entering the
    // loop then would wait forever.
    if (running > 0) loop.exec();

    int exit = exit_ok;
    std::vector<LineFigures> figures;
    // Quietness and the metrics path are taken from the first run, so `runs` must not be empty;
    // main() sees to that.
    const bool quiet = runs.front().quiet;
    // QProcess has kept each child's output until now, so the reports come out line by line in the
    // order of the runs, not mixed as they arrived.
    for (Child &c : children) {
        LineRun &r = c.result;
        const QString line = r.figures.line;
        for (const QByteArray &bytes : c.process->readAllStandardOutput().split('\n')) {
            // Bytes that are not a JSON object, such as the empty piece after the last newline,
            // give an empty object and match neither key.
            const QJsonObject o = QJsonDocument::fromJson(bytes).object();
            if (o.contains("seconds"))
                r.figures.seconds = o["seconds"].toDouble();
            else if (o.contains("address"))
                r.figures.summaries.push_back(summary_of(o));
        }
        for (QString text : QString::fromLocal8Bit(c.process->readAllStandardError())
                                .split('\n', Qt::SkipEmptyParts)) {
            // The child has already put the program's name in front; it is cut off so that the
            // name is not said twice once the line is added.
            text.remove(QRegularExpression(QStringLiteral("^flowmon-collect: ")));
            say(stderr, QStringLiteral("flowmon-collect: линия %1: %2").arg(line, text));
        }
        // Both tests are needed: a process that never started still has the default exit status
        // NormalExit, while a crashed one did start.
        const bool ended = c.process->exitStatus() == QProcess::NormalExit &&
                           c.process->error() != QProcess::FailedToStart;
        // The exit code means something only after a normal end, so a crash or a failed start is
        // treated as a refusal.
        r.exit = ended ? c.process->exitCode() : exit_refused;
        if (!ended)
            say(stderr, QStringLiteral("flowmon-collect: линия %1: процесс сбора не завершился: %2")
                            .arg(line, c.process->errorString()));

        int64_t rows = 0, requests = 0, failed = 0;
        // A set, because one instrument has a summary for each archive: three archives of address
        // 5 count as one instrument.
        QSet<int> addresses;
        for (const ArchiveSummary &s : r.figures.summaries) {
            rows += s.rows;
            requests += s.requests;
            failed += s.ok ? 0 : 1;
            addresses.insert(s.address);
            const QString text = QStringLiteral("линия %1, %2").arg(line, summary(s));
            if (!s.ok)
                say(stderr, text);
            else if (!quiet)
                say(stdout, text);
        }
        // The summaries are checked besides the exit code, so a failure told in either way marks
        // the line.
        const bool line_ok = r.exit == exit_ok && failed == 0;
        const QString total = r.exit == exit_refused
                                  ? QStringLiteral("линия %1: не собрана").arg(line)
                                  : QStringLiteral(
                                        "линия %1: приборов %2, сохранено записей %3, запросов %4, "
                                        "ошибок %5, %6 с")
                                        .arg(line)
                                        .arg(addresses.size())
                                        .arg(rows)
                                        .arg(requests)
                                        .arg(failed)
                                        .arg(r.figures.seconds, 0, 'f', 1);
        if (!line_ok)
            say(stderr, total);
        else if (!quiet)
            say(stdout, total);
        if (!line_ok) exit = exit_some_failed;
        // Lines that failed are passed on as well, so the failures they reported reach the
        // metrics.
        figures.push_back(r.figures);
    }
    if (!metrics_written(runs.front().metrics, figures)) exit = exit_some_failed;
    return exit;
}

}  // namespace

int main(int argc, char *argv[]) {
    // Must exist before the arguments are read, since QCoreApplication::arguments() takes them
    // from the application object.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("flowmon"));
    QCoreApplication::setApplicationVersion(QStringLiteral(FLOW_VERSION));
    // Before Qt's texts turn Russian: the refusals are told from the parser's
    // English ones.
    const CollectParse parsed = parse_collect_args(QCoreApplication::arguments());
    // Qt's own texts (the database drivers', the processes') in Russian.
    install_qt_translation(app);
    // `error` carries the help text in this case; when it is empty, the version was asked for.
    if (parsed.help) {
        say(stdout, parsed.error.isEmpty() ? QStringLiteral("flowmon-collect " FLOW_VERSION)
                                           : parsed.error);
        return exit_ok;
    }
    if (parsed.runs.empty()) return refuse(parsed.error);
    take_credentials();
    // A single line needs no second process and is collected right here; a child started by
    // all_lines() takes this way too.
    if (parsed.runs.size() == 1) return one_line(parsed.runs.front(), parsed.child);
    return all_lines(parsed.runs);
}
