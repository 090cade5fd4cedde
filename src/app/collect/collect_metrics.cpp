/*
 * Keeps running totals in a metrics text file from one run to the next. write_metrics() loads the
 * samples already in the file, merges in the figures of this run and writes the whole file anew.
 * The totals thus live in the file alone, and lines or archives that took no part in this run keep
 * their earlier samples. Samples are matched by family name and by the label text exactly as
 * written.
 */
#include "app/collect/collect_metrics.h"

#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <map>

namespace {

struct Family {
    const char *name, *type, *help;
};
constexpr Family last_success{"flowmon_collect_last_success_timestamp_seconds", "gauge",
                              "Time of the last run that collected the archive whole."};
constexpr Family rows{"flowmon_collect_rows_stored_total", "counter",
                      "Records of the archive stored."};
constexpr Family failures{"flowmon_collect_failures_total", "counter",
                          "Runs that failed for the archive (archive=\"instrument\": the "
                          "instrument itself did not answer or was not identified)."};
constexpr Family duration{"flowmon_collect_run_duration_seconds", "gauge",
                          "Duration of the last run of the line."};
// The order of the families in the file. Only those listed here are written back, so samples of
// another name found in the old file are dropped.
constexpr const Family *families[] = {&last_success, &rows, &failures, &duration};

QString label_value(QString text) {
    // Backslashes come first; done later, the ones added before quotes would be doubled too. The
    // text a"b becomes a\"b.
    return text.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
        .replace(QLatin1Char('"'), QStringLiteral("\\\""))
        .replace(QLatin1Char('\n'), QStringLiteral("\\n"));
}

// Samples by family, then by their labels as written.
using Samples = std::map<QString, std::map<QString, double>>;

Samples read_before(const QString &path) {
    Samples before;
    QFile f(path);
    // A file that is not there yet gives no samples, and the counters start from zero.
    if (!f.open(QIODevice::ReadOnly)) return before;
    // Three parts: name, labels, value. The labels run to the last closing brace, so spaces and
    // braces inside a value do no harm, and the "# HELP" and "# TYPE" lines do not match.
    static const QRegularExpression sample(QStringLiteral(R"(^(\w+)(\{.*\}) (\S+)$)"));
    for (const QByteArray &bytes : f.readAll().split('\n')) {
        const auto m = sample.match(QString::fromUtf8(bytes));
        bool ok = false;
        const double value = m.hasMatch() ? m.captured(3).toDouble(&ok) : 0;
        if (ok) before[m.captured(1)][m.captured(2)] = value;
    }
    return before;
}

QString number(double v) {
    // 17 significant digits bring a double back unchanged when it is read again. The default of
    // six would turn 1700000123 into 1.7e+09.
    return QString::number(v, 'g', 17);
}

}  // namespace

bool write_metrics(const QString &path, const std::vector<LineFigures> &lines, int64_t now,
                   QString &error) {
    Samples s = read_before(path);
    for (const LineFigures &l : lines) {
        for (const ArchiveSummary &a : l.summaries) {
            // This text is the key that finds the earlier sample, so a change in the order or
            // spelling of the labels would start new counters beside the old ones.
            const QString labels =
                QStringLiteral("{line=\"%1\",address=\"%2\",archive=\"%3\"}")
                    .arg(label_value(l.line))
                    .arg(a.address)
                    .arg(a.archive < 0 ? QStringLiteral("instrument") : archive_label(a.archive));
            // A failed archive keeps its earlier time, so the age of the last success goes on
            // growing.
            if (a.ok) s[last_success.name][labels] = double(now);
            // A new key starts at 0: a first run of 5 records gives 5, a next one of 3 gives 8.
            s[rows.name][labels] += double(a.rows);
            // Adding 0 still creates the sample, so an archive that has never failed shows 0 and
            // is not absent.
            s[failures.name][labels] += a.ok ? 0 : 1;
        }
        s[duration.name][QStringLiteral("{line=\"%1\"}").arg(label_value(l.line))] = l.seconds;
    }

    QString text;
    for (const Family *f : families) {
        text += QStringLiteral("# HELP %1 %2\n# TYPE %1 %3\n")
                    .arg(QLatin1String(f->name), QLatin1String(f->help), QLatin1String(f->type));
        for (const auto &[labels, value] : s[QLatin1String(f->name)])
            text += QLatin1String(f->name) + labels + QLatin1Char(' ') + number(value) +
                    QLatin1Char('\n');
    }
    // QSaveFile writes to a temporary file and puts it in place on commit(), so a reader finds the
    // old file or the new one, never half of one. After a failure the old totals remain.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(text.toUtf8()) < 0 || !out.commit()) {
        error = QStringLiteral("файл метрик %1 не записан: %2").arg(path, out.errorString());
        return false;
    }
    // The exporter reads it as a user of its own.
    QFile::setPermissions(
        path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    return true;
}
