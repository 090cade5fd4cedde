#include "engine/dialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QStandardPaths>
#include <mutex>
#include <optional>

#include "core/archive_export.h"
#include "core/messages.h"
#include "engine/remembered.h"

namespace dialogs {

namespace {
std::mutex seam_mutex;
Answerer answerer;
SaveAnswerer save_answerer;
OpenAnswerer open_answerer;
std::vector<Shown> shown;
std::function<void(const QString &)> note_sink;
QString noted;
}  // namespace

void note(const QString &text) {
    std::function<void(const QString &)> sink;
    {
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
    return std::exchange(noted, {});
}

bool message(Kind kind, const QString &title, const QString &text, QWidget *parent,
             Default default_answer) {
    const Shown box{kind, title, text, default_answer};
    Answerer answer;
    {
        std::lock_guard lock(seam_mutex);
        answer = answerer;
        if (answer) shown.push_back(box);
    }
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

QString folder_key(const QString &default_suffix) {
    QString kind = default_suffix;
    if (kind.startsWith(u'.')) kind.remove(0, 1);
    return QStringLiteral("dialogs/save_folder_") + (kind.isEmpty() ? QStringLiteral("any") : kind);
}

// A folder a file can be saved in; the program's own directory, when
// installed, is not one.
bool writable_folder(const QString &path) {
    const QFileInfo folder(path);
    return folder.isDir() && folder.isWritable();
}

// The folder last remembered and what it replaced, until a save there
// fails: a folder that could not be written is not offered again.
struct Remembered {
    QString key, folder;
    QVariant before;
} last_remembered;

void remember_folder(const QString &default_suffix, const QString &chosen) {
    const QString folder = QFileInfo(chosen).absolutePath();
    if (!writable_folder(folder)) return;
    const QString key = folder_key(default_suffix);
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
    if (Remembered &last = last_remembered;
        !last.key.isEmpty() && last.folder == QFileInfo(path).absolutePath()) {
        if (last.before.isValid())
            remembered::set(last.key, last.before);
        else
            remembered::forget(last.key);
        last = {};
    }
    error(msg::error_title,
          msg::save_failed + QLatin1Char('\n') + QDir::toNativeSeparators(path) +
              QLatin1Char('\n') + reason,
          parent);
}

namespace {

QString save_dialog(const QString &default_suffix, const QStringList &filters, QWidget *parent) {
    QFileDialog dialog(parent);
    // Not the program's own directory, which an installed program's user
    // may not write.
    dialog.setDirectory(save_folder(default_suffix));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(default_suffix);
    dialog.setNameFilters(filters);
    // The caller asks its own overwrite question.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().constFirst();
}

}  // namespace

QString save_file_name(const QString &default_suffix, const QStringList &filters, QWidget *parent) {
    SaveAnswerer answer;
    {
        std::lock_guard lock(seam_mutex);
        answer = save_answerer;
    }
    const QString chosen =
        answer ? answer(default_suffix, filters) : save_dialog(default_suffix, filters, parent);
    if (!chosen.isEmpty()) remember_folder(default_suffix, chosen);
    return chosen;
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
    shown.clear();
}

void set_save_answerer(SaveAnswerer a) {
    std::lock_guard lock(seam_mutex);
    save_answerer = std::move(a);
}

std::vector<Shown> take_shown() {
    std::lock_guard lock(seam_mutex);
    return std::exchange(shown, {});
}

QString save_csv_file_name(QWidget *parent) {
    QString path = save_file_name(
        QStringLiteral(".csv"),
        {QStringLiteral("CSV Files (*.csv)"), QStringLiteral("All Files (*.*)")}, parent);
    if (path.isEmpty()) return {};
    path = with_csv_suffix(path);
    if (QFileInfo::exists(path) && !question(msg::warning_title, msg::overwrite_question, parent))
        return {};
    return path;
}

}  // namespace dialogs
