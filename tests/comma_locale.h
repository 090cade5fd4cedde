// Runs code with LC_NUMERIC set to a locale whose decimal point is ",", as
// a Russian desktop has it. The locale is built on the spot with localedef,
// so the test needs no locale package.
#pragma once

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <clocale>
#include <string>

// Runs `fn` under the comma locale and restores the old one. Returns false
// when the locale could not be made or did not take effect; `fn` has then
// not run.
template <typename Fn>
bool with_comma_locale(Fn &&fn) {
    QTemporaryDir dir;
    if (!dir.isValid()) return false;
    QFile def(dir.filePath("comma.def"));
    if (!def.open(QIODevice::WriteOnly)) return false;
    def.write(
        "LC_CTYPE\ncopy \"POSIX\"\nEND LC_CTYPE\n"
        "LC_NUMERIC\ndecimal_point \",\"\nthousands_sep \"\"\ngrouping -1\nEND LC_NUMERIC\n");
    def.close();
    QProcess localedef;  // warns about the categories left out, and says so in its status
    localedef.start("localedef",
                    {"-c", "-i", def.fileName(), "-f", "UTF-8", dir.filePath("comma")});
    if (!localedef.waitForFinished(30000)) return false;

    const std::string before = std::setlocale(LC_NUMERIC, nullptr);
    qputenv("LOCPATH", QFile::encodeName(dir.path()));
    const bool switched = std::setlocale(LC_NUMERIC, "comma") != nullptr;
    const bool comma = switched && std::localeconv()->decimal_point == std::string(",");
    if (comma) fn();
    std::setlocale(LC_NUMERIC, before.c_str());
    qunsetenv("LOCPATH");
    return comma;
}
