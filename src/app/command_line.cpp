/*
 * Rewords what Qt's command-line parser says, for programs that answer in Russian. Both functions
 * only read a parser that has already been set up: one edits its help text, the other turns its
 * failed parse into one sentence, looking at unknown options first and at the error text second.
 */
#include "app/command_line.h"

#include <QCommandLineParser>
#include <QRegularExpression>

namespace command_line {

QString help(const QCommandLineParser &parser, const QString &program) {
    // The first line is Qt's usage line, named after argv[0] or a placeholder.
    QString text = parser.helpText().section(u'\n', 1);
    // Matches Qt's English heading exactly; if the heading reads otherwise, it is left as it is.
    text.replace(QStringLiteral("\nOptions:\n"), QStringLiteral("\nПараметры:\n"));
    return QStringLiteral("Запуск: %1 [параметры]\n").arg(program) + text;
}

QString refusal(const QCommandLineParser &parser, const QStringList &arguments) {
    const QStringList unknown = parser.unknownOptionNames();
    if (!unknown.isEmpty()) {
        // As typed: "-style", not the letters Qt split it into.
        QString typed =
            (unknown[0].size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + unknown[0];
        for (const QString &argument : arguments.mid(1)) {
            const bool single = !argument.startsWith(QLatin1String("--"));
            // Drops the dashes and any value: "--colour=red" is compared as "colour" and reported
            // as "--colour".
            const QString name = argument.mid(single ? 1 : 2).section(u'=', 0, 0);
            if (!argument.startsWith(u'-') || name.isEmpty()) continue;
            if (name == unknown[0] || (single && name.contains(unknown[0]))) {
                typed = argument.section(u'=', 0, 0);
                break;
            }
        }
        return QStringLiteral("неизвестный параметр %1").arg(typed);
    }
    const QString error = parser.errorText();
    // Qt quotes the option inside its message, so "Missing value after '--db'." yields "--db".
    static const QRegularExpression quoted(QStringLiteral("'([^']*)'"));
    const QString option = quoted.match(error).captured(1);
    if (error.startsWith(QLatin1String("Missing value")))
        return QStringLiteral("у параметра %1 нет значения").arg(option);
    if (error.startsWith(QLatin1String("Unexpected value")))
        return QStringLiteral("параметр %1 не принимает значения").arg(option);
    return QStringLiteral("неверная командная строка");
}

}  // namespace command_line
