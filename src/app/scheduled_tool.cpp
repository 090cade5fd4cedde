/*
 * Writes text as one line, flushed at once, and points PGPASSFILE at the pgpass file in
 * CREDENTIALS_DIRECTORY when that file exists and the variable is not yet set.
 */
#include "app/scheduled_tool.h"

#include <QFile>

#include "engine/archive_db.h"

void say(FILE *to, const QString &text) {
    const QByteArray bytes = visible_nul(text).toLocal8Bit() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), to);
    std::fflush(to);
}

void take_credentials() {
    const QString dir = qEnvironmentVariable("CREDENTIALS_DIRECTORY");
    if (dir.isEmpty() || qEnvironmentVariableIsSet("PGPASSFILE")) return;
    const QString pgpass = dir + QStringLiteral("/pgpass");
    if (QFile::exists(pgpass)) qputenv("PGPASSFILE", QFile::encodeName(pgpass));
}
