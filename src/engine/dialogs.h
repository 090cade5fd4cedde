// Every message box and the save dialog go through here, so tests can
// answer them instead of blocking on a modal window.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class QWidget;

namespace dialogs {

enum class Kind { Error, Warning, Information, Question };
// The answer Enter gives to a question: "Нет" where "Да" destroys something.
enum class Default { Yes, No };

struct Shown {
    Kind kind;
    QString title;
    QString text;
    Default default_answer = Default::Yes;
};

// Shows a modal box on the GUI thread. For a question: true when the user
// answers yes. Other kinds return true.
bool message(Kind kind, const QString &title, const QString &text, QWidget *parent = nullptr,
             Default default_answer = Default::Yes);
inline void error(const QString &title, const QString &text, QWidget *parent = nullptr) {
    message(Kind::Error, title, text, parent);
}
inline void warning(const QString &title, const QString &text, QWidget *parent = nullptr) {
    message(Kind::Warning, title, text, parent);
}
inline void information(const QString &title, const QString &text, QWidget *parent = nullptr) {
    message(Kind::Information, title, text, parent);
}
inline bool question(const QString &title, const QString &text, QWidget *parent = nullptr,
                     Default default_answer = Default::Yes) {
    return message(Kind::Question, title, text, parent, default_answer);
}

// The save dialog: returns the chosen path, or empty when cancelled.
// `filters` as QFileDialog takes them, e.g. "CSV (*.csv)". It opens in
// save_folder(default_suffix), and the chosen file's folder becomes it.
QString save_file_name(const QString &default_suffix, const QStringList &filters,
                       QWidget *parent = nullptr);
// The folder the save dialog for files of `default_suffix` opens in: the
// last one chosen for them while it exists, else the user's documents.
QString save_folder(const QString &default_suffix);

// The open dialog: the chosen existing file, or empty when cancelled.
QString open_file_name(const QStringList &filters, QWidget *parent = nullptr);

// The save dialog for a CSV file: ".csv" added to a name without an
// extension, and an existing file replaced only when the user agrees.
// Empty when cancelled.
QString save_csv_file_name(QWidget *parent = nullptr);

// A short note that needs no answer (the window's status line, for a few
// seconds). Tests read the last one with last_note().
void note(const QString &text);
void set_note_sink(std::function<void(const QString &)> sink);
QString last_note();

// Test seam. While an answerer is set, no window is shown: each box is
// recorded and answered by it (questions get its result).
using Answerer = std::function<bool(const Shown &)>;
void set_answerer(Answerer answerer);
using SaveAnswerer = std::function<QString(const QString &suffix, const QStringList &filters)>;
void set_save_answerer(SaveAnswerer answerer);
using OpenAnswerer = std::function<QString(const QStringList &filters)>;
void set_open_answerer(OpenAnswerer answerer);
// Boxes shown since the last take_shown(), oldest first.
std::vector<Shown> take_shown();

}  // namespace dialogs
