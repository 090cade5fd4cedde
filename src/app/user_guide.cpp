/*
 * Looks for the guide in a short list of places and hands the first file found to the desktop.
 * open() asks path(), which walks candidates() in order, so the order of that list decides which
 * copy wins. Nothing is cached: the disk is looked at on each call.
 */
#include "app/user_guide.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include "core/messages.h"
#include "engine/dialogs.h"

namespace user_guide {

namespace {
const QString installed = QStringLiteral("/usr/share/doc/flowmon/guide.html");
}

QStringList candidates(const QString &program_dir) {
    QStringList out{
        QDir::current().absoluteFilePath(QStringLiteral("doc/guide.html")),
        QDir(program_dir).absoluteFilePath(QStringLiteral("doc/guide.html")),
        // The package's tree moved elsewhere: lib/flowmon beside share/doc.
        QDir::cleanPath(program_dir + QStringLiteral("/../../share/doc/flowmon/guide.html")),
        installed};
    // With the program in /usr/lib/flowmon the third entry cleans to
    // /usr/share/doc/flowmon/guide.html, the same as the last. The first of equal entries stays,
    // so the order of search holds.
    out.removeDuplicates();
    return out;
}

QString path(const QString &program_dir) {
    for (const QString &candidate : candidates(program_dir))
        if (QFileInfo(candidate).isFile()) return candidate;
    return {};
}

void open(QWidget *parent) {
    const QString guide = path(QCoreApplication::applicationDirPath());
    if (guide.isEmpty())
        return dialogs::error(
            msg::error_title,
            QStringLiteral("Руководство пользователя не найдено: %1").arg(installed), parent);
    if (!dialogs::open_url(QUrl::fromLocalFile(guide)))
        dialogs::error(msg::error_title,
                       QStringLiteral("Не удалось открыть руководство пользователя %1: нет "
                                      "программы для просмотра HTML")
                           .arg(QDir::toNativeSeparators(guide)),
                       parent);
}

}  // namespace user_guide
