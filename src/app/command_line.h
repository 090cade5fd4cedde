// The programs' answers to their command lines: Qt's parser words its help
// and its complaints in English and names the program by the path it was
// started by.
#pragma once

#include <QString>
#include <QStringList>

class QCommandLineParser;

namespace command_line {

// --help's text, beginning "Запуск: `program` [параметры]".
QString help(const QCommandLineParser &parser, const QString &program);
// Why the parser refused `arguments`: "неизвестный параметр --colour".
QString refusal(const QCommandLineParser &parser, const QStringList &arguments);

}  // namespace command_line
