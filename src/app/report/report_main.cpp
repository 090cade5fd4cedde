// flowmon-report: the consumption report for a scheduler. Exit status 0 for
// a complete report, 1 for one with gaps, 2 when none was made.
#include <QDateTime>
#include <QFile>
#include <QGuiApplication>
#include <QSqlError>
#include <QSqlQuery>
#include <cstdio>

#include "app/qt_translation.h"
#include "app/report/report_options.h"
#include "app/scheduled_tool.h"
#include "core/archive_export.h"
#include "engine/archive_query.h"
#include "engine/consumption_report.h"

namespace {

constexpr int exit_complete = 0, exit_gaps = 1, exit_refused = 2;

// The off-screen platform's notice of a missing runtime folder says
// nothing to whoever reads the scheduler's log.
void quiet_platform(QtMsgType type, const QMessageLogContext &, const QString &text) {
    if (text.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR"))) return;
    // Debug messages are dropped and the rest go to standard error, which leaves standard output
    // to the report's own lines.
    if (type != QtDebugMsg) say(stderr, text);
}

int refuse(const QString &why) {
    say(stderr, QStringLiteral("flowmon-report: %1").arg(why));
    return exit_refused;
}

// The instrument the text names: its id, its inventory name, its whole
// identification, or the one whose name or identification holds the text.
std::optional<int64_t> find_instrument(ArchiveReader &db, const QString &text, QString &why) {
    QSqlQuery q(db.database());
    if (!q.exec(QStringLiteral("SELECT id, name, identification FROM instruments ORDER BY id"))) {
        why = QStringLiteral("база данных: %1").arg(q.lastError().text());
        return std::nullopt;
    }
    struct Row {
        int64_t id;
        QString name, identification;
    };
    // Read once into memory, because the rounds below go over the rows several times.
    std::vector<Row> rows;
    while (q.next())
        rows.push_back({q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toString()});
    bool number = false;
    // For text that is not a whole number, such as "12a", number becomes false and the round by id
    // matches nothing.
    const int64_t id = text.toLongLong(&number);
    const auto pick = [&](auto matches) -> std::vector<Row> {
        std::vector<Row> found;
        for (const Row &r : rows)
            if (matches(r)) found.push_back(r);
        return found;
    };
    // The rounds go from the strictest test to the loosest, and the first one with a match
    // decides: the text "5" picks the instrument with id 5 even when another is named "5" or has a
    // 5 in its identification. Two or more matches in one round end the search with the candidates
    // and their ids listed, as a looser round could not tell them apart.
    for (const auto &found :
         {pick([&](const Row &r) { return number && r.id == id; }),
          pick([&](const Row &r) { return r.name == text; }),
          pick([&](const Row &r) { return r.identification == text; }), pick([&](const Row &r) {
              return r.name.contains(text, Qt::CaseInsensitive) ||
                     r.identification.contains(text, Qt::CaseInsensitive);
          })}) {
        if (found.size() == 1) return found.front().id;
        if (found.size() > 1) {
            QStringList names;
            // Identification and name go in through one arg() call, which fills both places in a
            // single pass: a "%3" inside an identification stays text instead of being replaced by
            // the name.
            for (const Row &r : found)
                names << QStringLiteral("%1 «%2»%3")
                             .arg(r.id)
                             .arg(r.identification, r.name.isEmpty()
                                                        ? QString()
                                                        : QStringLiteral(" (%1)").arg(r.name));
            why = QStringLiteral("прибору «%1» отвечают несколько: %2; укажите номер")
                      .arg(text, names.join(QStringLiteral(", ")));
            return std::nullopt;
        }
    }
    why = QStringLiteral("прибор «%1» не найден в базе").arg(text);
    return std::nullopt;
}

}  // namespace

int main(int argc, char *argv[]) {
    // Run by a scheduler, without a display: the PDF needs fonts, not a screen.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Installed before the application object, because the platform notice can come while that
    // object is being built.
    qInstallMessageHandler(quiet_platform);
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("flowmon"));
    QCoreApplication::setApplicationVersion(QStringLiteral(FLOW_VERSION));
    install_qt_translation(app);

    const ReportParse parsed =
        parse_report_args(QCoreApplication::arguments(), QDate::currentDate());
    // Tested before run, which is empty in this case too: otherwise --help would end as a refusal
    // with status 2. An empty error here means --version.
    if (parsed.help) {
        say(stdout,
            parsed.error.isEmpty() ? QStringLiteral("flowmon-report " FLOW_VERSION) : parsed.error);
        return exit_complete;
    }
    if (!parsed.run) return refuse(parsed.error);
    const ReportRun &run = *parsed.run;
    // PGPASSFILE has to be in the environment before the database is opened, since libpq looks it
    // up when it connects.
    take_credentials();

    ArchiveReader db;
    if (!db.open(run.db)) return refuse(db.error());
    int64_t instrument = -1;
    if (!run.instrument.isEmpty()) {
        QString why;
        const auto found = find_instrument(db, run.instrument, why);
        if (!found) return refuse(why);
        instrument = *found;
    }
    QString why;
    const auto list = consumption(db, instrument, run.month, &why);
    // No value means the reading failed, with the reason in why; an empty list means there is no
    // instrument to report on. Both are refused before a file is written.
    if (!list) return refuse(QStringLiteral("база данных: %1").arg(why));
    if (list->empty()) return refuse(QStringLiteral("в базе нет приборов"));

    // An empty path skips its file; parse_report_args() has made sure that at least one is given.
    if (!run.pdf.isEmpty() &&
        !write_report_pdf(run.pdf,
                          consumption_report(*list, run.month, QDateTime::currentDateTime()), &why))
        return refuse(QStringLiteral("%1: %2").arg(run.pdf, why));
    if (!run.csv.isEmpty() && !save_export(run.csv, consumption_csv(*list), &why))
        return refuse(QStringLiteral("%1: %2").arg(run.csv, why));

    // Counts instruments, not days: one with three incomplete days adds 1. It is raised before the
    // quiet test, so --quiet silences the lines but leaves the exit status as it is.
    int gaps = 0;
    for (const InstrumentConsumption &c : *list) {
        if (c.complete()) continue;
        ++gaps;
        if (!run.quiet)
            say(stdout, QStringLiteral("«%1»%2: дней с пропусками %3 из %4")
                            .arg(c.identification,
                                 c.name.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(c.name))
                            .arg(c.incomplete_days)
                            .arg(c.days.size()));
    }
    return gaps ? exit_gaps : exit_complete;
}
