/*
 * Sends message boxes, file dialogs, links and status notes either to a Qt window or service or to
 * a replacement function set by the caller. The replacement is copied under one mutex and called
 * after the lock is released, so it may itself call back into these functions. Save and open
 * dialogs share a remembered folder per file suffix, stored as soon as a file is chosen. The
 * caller then writes the file and reports the outcome: saved() leaves a note, while save_failed()
 * also puts the earlier folder setting back.
 */
#include "engine/dialogs.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QRegularExpression>
#include <QStandardPaths>
#include <mutex>
#include <optional>

#include "core/archive_export.h"
#include "core/messages.h"
#include "engine/remembered.h"

namespace dialogs {

namespace {
// Guards the replacements, the recorded boxes and the last note. It is not recursive, so holding
// it while a callback runs would deadlock as soon as that callback used note() or message().
std::mutex seam_mutex;
Answerer answerer;
SaveOfferAnswerer save_answerer;
UrlOpener url_opener;
OpenAnswerer open_answerer;
std::vector<Shown> shown;
std::function<void(const QString &)> note_sink;
QString noted;
}  // namespace

void note(const QString &text) {
    std::function<void(const QString &)> sink;
    {
        // The text is stored even when no sink is set, so last_note() works without a window.
        std::lock_guard lock(seam_mutex);
        noted = text;
        sink = note_sink;
    }
    if (sink) sink(text);
}

void set_note_sink(std::function<void(const QString &)> sink) {
    std::lock_guard lock(seam_mutex);
    note_sink = std::move(sink);
}

QString last_note() {
    std::lock_guard lock(seam_mutex);
    // Reading takes the note away: a second call returns an empty string until something new is
    // noted.
    return std::exchange(noted, {});
}

bool message(Kind kind, const QString &title, const QString &text, QWidget *parent,
             Default default_answer) {
    const Shown box{kind, title, text, default_answer};
    Answerer answer;
    {
        // Copying the answerer and recording the box happen under one lock, so set_answerer cannot
        // clear the list between the two. Boxes shown in a real window are not recorded.
        std::lock_guard lock(seam_mutex);
        answer = answerer;
        if (answer) shown.push_back(box);
    }
    // The answerer's result is returned for every kind, so here an error box can also give false.
    if (answer) return answer(box);
    switch (kind) {
        case Kind::Error:
            QMessageBox::critical(parent, title, text);
            return true;
        case Kind::Warning:
            QMessageBox::warning(parent, title, text);
            return true;
        case Kind::Information:
            QMessageBox::information(parent, title, text);
            return true;
        case Kind::Question:
            // Only the Yes button counts as agreement; closing the box in another way gives false.
            return QMessageBox::question(
                       parent, title, text, QMessageBox::Yes | QMessageBox::No,
                       default_answer == Default::No ? QMessageBox::No : QMessageBox::Yes) ==
                   QMessageBox::Yes;
    }
    return true;
}

bool question_no(const QString &title, const QString &text, QWidget *parent) {
    return message(Kind::Question, title, text, parent, Default::No);
}

namespace {

// ".csv" and "csv" give the same key, "dialogs/save_folder_csv"; an empty suffix or a lone dot
// gives the one ending in "any".
QString folder_key(const QString &default_suffix) {
    QString kind = default_suffix;
    if (kind.startsWith(u'.')) kind.remove(0, 1);
    return QStringLiteral("dialogs/save_folder_") + (kind.isEmpty() ? QStringLiteral("any") : kind);
}

// A folder a file can be saved in; the program's own directory, when
// installed, is not one.
bool writable_folder(const QString &path) {
    // A yes is no promise: on Windows Qt does not look at NTFS permissions by default, so a save
    // may still fail here, and save_failed then withdraws the folder.
    const QFileInfo folder(path);
    return folder.isDir() && folder.isWritable();
}

// The folder last remembered and what it replaced, until a save there
// fails: a folder that could not be written is not offered again.
struct Remembered {
    QString key, folder;
    // The setting that `folder` replaced; save_failed takes an invalid QVariant to mean there was
    // none and removes the key.
    QVariant before;
} last_remembered;

void remember_folder(const QString &default_suffix, const QString &chosen) {
    const QString folder = QFileInfo(chosen).absolutePath();
    if (!writable_folder(folder)) return;
    const QString key = folder_key(default_suffix);
    // The old setting has to be read before the new one is stored, or save_failed would restore
    // the very folder that failed. Only the latest choice can be undone.
    last_remembered = {key, folder, remembered::value(key)};
    remembered::set(key, folder);
}

}  // namespace

QString save_folder(const QString &default_suffix) {
    const QString last = remembered::text(folder_key(default_suffix), {}, writable_folder);
    if (!last.isEmpty()) return last;
    // A fresh account may have no documents folder; Qt names it anyway.
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return writable_folder(documents) ? documents : QDir::homePath();
}

void save_failed(const QString &path, const QString &reason, QWidget *parent) {
    // Only a failure in the folder remembered last undoes the setting; a failed save elsewhere
    // just shows the error.
    if (Remembered &last = last_remembered;
        !last.key.isEmpty() && last.folder == QFileInfo(path).absolutePath()) {
        if (last.before.isValid())
            remembered::set(last.key, last.before);
        else
            remembered::forget(last.key);
        // Cleared so that a second failure in the same folder does not put the old setting back
        // over a newer one.
        last = {};
    }
    error(msg::error_title,
          msg::save_failed + QLatin1Char('\n') + QDir::toNativeSeparators(path) +
              QLatin1Char('\n') + reason,
          parent);
}

namespace {

QString save_dialog(const SaveOffer &offer, QWidget *parent) {
    QFileDialog dialog(parent);
    // Not the program's own directory, which an installed program's user
    // may not write.
    dialog.setDirectory(save_folder(offer.suffix));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(offer.suffix);
    dialog.setNameFilters(offer.filters);
    // The name carries no folder, so it is selected once the directory is set.
    if (!offer.name.isEmpty()) dialog.selectFile(offer.name);
    // The caller asks its own overwrite question.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().constFirst();
}

}  // namespace

QString suggested_name(const QString &what, const QString &instrument, const QString &suffix,
                       const QDate &date) {
    QStringList parts{what.toLower()};
    if (!instrument.trimmed().isEmpty()) parts << instrument.trimmed();
    parts << date.toString(Qt::ISODate);
    // Spaces and what a file system or a shell takes badly, as one "-".
    static const QRegularExpression unsafe(QStringLiteral("[\\s/\\\\:*?\"<>|-]+"));
    // The class includes "-" itself, so a run such as " - " shrinks to one dash. "Архив часовой",
    // "A/B 12" and 2026-12-18 with ".csv" give "архив-часовой-A-B-12-2026-12-18.csv". The suffix
    // is added afterwards and passes unchanged.
    return parts.join(u'-').replace(unsafe, QStringLiteral("-")) + suffix;
}

QString save_file_name(const QString &default_suffix, const QStringList &filters, QWidget *parent,
                       const QString &suggested) {
    SaveOfferAnswerer answer;
    {
        std::lock_guard lock(seam_mutex);
        answer = save_answerer;
    }
    const SaveOffer offer{default_suffix, filters, suggested};
    const QString chosen = answer ? answer(offer) : save_dialog(offer, parent);
    // This runs before anything is written, and for a replacement's answer too, which is why a
    // failed save has to be able to take it back.
    if (!chosen.isEmpty()) remember_folder(default_suffix, chosen);
    return chosen;
}

QString save_as(const QString &suffix, const QStringList &filters, const QString &suggested,
                QWidget *parent) {
    QString path = save_file_name(suffix, filters, parent, suggested);
    if (path.isEmpty()) return {};
    // Must come before the overwrite question: "report" becomes "report.csv", and that is the file
    // that would be replaced. A name such as "report.v2" already has a suffix and stays as it is.
    if (QFileInfo(path).suffix().isEmpty()) path += suffix;
    // A folder in the file's place is no file to replace: the save says why.
    if (QFileInfo(path).isFile() && !question(msg::warning_title, msg::overwrite_question, parent))
        return {};
    return path;
}

void saved(const QString &path) {
    note(QStringLiteral("Сохранено: ") + QDir::toNativeSeparators(path));
}

bool open_url(const QUrl &url) {
    UrlOpener opener;
    {
        std::lock_guard lock(seam_mutex);
        opener = url_opener;
    }
    return opener ? opener(url) : QDesktopServices::openUrl(url);
}

void set_url_opener(UrlOpener opener) {
    std::lock_guard lock(seam_mutex);
    url_opener = std::move(opener);
}

QString open_file_name(const QString &default_suffix, const QStringList &filters, QWidget *parent) {
    OpenAnswerer answer;
    {
        std::lock_guard lock(seam_mutex);
        answer = open_answerer;
    }
    const QString chosen =
        answer ? answer(filters)
               : QFileDialog::getOpenFileName(parent, {}, save_folder(default_suffix),
                                              filters.join(QStringLiteral(";;")));
    // Opening a file also moves the folder in which the next save dialog for this suffix starts,
    // unless that folder cannot be written.
    if (!chosen.isEmpty()) remember_folder(default_suffix, chosen);
    return chosen;
}

void set_open_answerer(OpenAnswerer a) {
    std::lock_guard lock(seam_mutex);
    open_answerer = std::move(a);
}

void set_answerer(Answerer a) {
    std::lock_guard lock(seam_mutex);
    answerer = std::move(a);
    // Boxes recorded under the previous answerer are dropped, so take_shown() has to be called
    // before the answerer is changed or removed.
    shown.clear();
}

void set_save_offer_answerer(SaveOfferAnswerer a) {
    std::lock_guard lock(seam_mutex);
    save_answerer = std::move(a);
}

void set_save_answerer(SaveAnswerer a) {
    // An empty function wrapped in the lambda below would look set and throw when called, so it is
    // passed on as empty. Both setters fill the same slot, and the later call wins.
    if (!a) return set_save_offer_answerer({});
    set_save_offer_answerer(
        [a = std::move(a)](const SaveOffer &offer) { return a(offer.suffix, offer.filters); });
}

std::vector<Shown> take_shown() {
    std::lock_guard lock(seam_mutex);
    return std::exchange(shown, {});
}

QString save_csv_file_name(QWidget *parent, const QString &suggested) {
    return save_as(QStringLiteral(".csv"), {filter::csv, filter::all}, suggested, parent);
}

}  // namespace dialogs
