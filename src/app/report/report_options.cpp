/*
 * Turns the command line into a checked ReportRun without opening the database or the output
 * files. The checks run in order, and the first that fails returns with its text in error and run
 * empty; run is filled only at the very end. A caller looks at help first and then at run.
 */
#include "app/report/report_options.h"

#include <QCommandLineParser>

ReportParse parse_report_args(const QStringList &arguments, QDate today) {
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral(
        "Отчёт о потреблении за месяц из базы архивов: по дням и каналам объёмы V+, V- и время "
        "отказов Тотк, дни с пропусками отмечены. Код выхода: 0 — отчёт полный, 1 — есть дни с "
        "пропусками, 2 — отчёт не построен."));
    const QCommandLineOption help({"h", "help"}, QStringLiteral("Показать эту справку."));
    const QCommandLineOption version({"v", "version"}, QStringLiteral("Показать версию."));
    const QCommandLineOption db("db",
                                "База данных: файл SQLite (по умолчанию в папке данных "
                                "пользователя) или postgresql://пользователь@сервер:порт/база; "
                                "пароль — в ~/.pgpass или файле PGPASSFILE.",
                                "база");
    const QCommandLineOption month("month", "Месяц отчёта, ГГГГ-ММ (по умолчанию прошлый месяц).",
                                   "месяц");
    const QCommandLineOption instrument(
        "instrument",
        "Прибор: номер в базе, инвентарное имя или (часть) идентификации; по умолчанию все "
        "приборы.",
        "прибор");
    const QCommandLineOption pdf("pdf", "Записать отчёт в PDF-файл.", "файл");
    const QCommandLineOption csv("csv", "Записать отчёт в CSV-файл (как экспорт архива).", "файл");
    const QCommandLineOption quiet({"q", "quiet"}, "Не выводить строки о днях с пропусками.");
    p.addOptions({help, version, db, month, instrument, pdf, csv, quiet});

    ReportParse out;
    // parse() just reports a bad option; process() would end the program itself with status 1,
    // which here stands for a report with gaps.
    if (!p.parse(arguments)) {
        out.error = p.errorText();
        return out;
    }
    // Answered before the other checks, so --help works without --pdf or --csv.
    if (p.isSet(help) || p.isSet(version)) {
        out.help = true;
        out.error = p.isSet(help) ? p.helpText() : QString();
        return out;
    }
    if (!p.positionalArguments().isEmpty()) {
        out.error = QStringLiteral("лишние аргументы: %1").arg(p.positionalArguments().join(' '));
        return out;
    }
    ReportRun run;
    run.db.location = p.value(db);
    if (p.isSet(month)) {
        // A day is added to make a full date: "2026-11" becomes 2026-11-01, while "2026-13" gives
        // an invalid date and is refused.
        const QDate m =
            QDate::fromString(p.value(month) + QStringLiteral("-01"), QStringLiteral("yyyy-MM-dd"));
        if (!m.isValid()) {
            out.error = QStringLiteral("неверный месяц «%1»: нужен ГГГГ-ММ, например 2026-11")
                            .arg(p.value(month));
            return out;
        }
        run.month = m;
    } else {
        // Goes to the first day, then one month back, across the year's end too: 2026-01-15 gives
        // 2026-01-01 and then 2025-12-01.
        run.month = QDate(today.year(), today.month(), 1).addMonths(-1);
    }
    run.instrument = p.value(instrument).trimmed();
    // An empty instrument means all of them, so a blank value given explicitly is refused rather
    // than widening the report.
    if (p.isSet(instrument) && run.instrument.isEmpty()) {
        out.error = QStringLiteral("пустое значение --instrument");
        return out;
    }
    run.pdf = p.value(pdf);
    run.csv = p.value(csv);
    if (run.pdf.isEmpty() && run.csv.isEmpty()) {
        out.error = QStringLiteral("укажите, куда записать отчёт: --pdf ФАЙЛ и/или --csv ФАЙЛ");
        return out;
    }
    run.quiet = p.isSet(quiet);
    out.run = run;
    return out;
}
