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
// A question whose safe answer is "Нет": that is the button Enter presses.
bool question_no(const QString &title, const QString &text, QWidget *parent = nullptr);

// The save dialog: returns the chosen path, or empty when cancelled.
// `filters` as QFileDialog takes them, e.g. "CSV (*.csv)". It opens in
// save_folder(default_suffix), and the chosen file's folder becomes it if
// the program may write there.
QString save_file_name(const QString &default_suffix, const QStringList &filters,
                       QWidget *parent = nullptr);
// The folder the save and open dialogs for files of `default_suffix` open
// in: the last one chosen for them while the program may write there, else
// the user's documents folder if there is one, else the home folder.
QString save_folder(const QString &default_suffix);
// One error box for a save that failed, naming the file and the system's
// reason.
void save_failed(const QString &path, const QString &reason, QWidget *parent = nullptr);

// The open dialog, in save_folder(default_suffix): the chosen existing
// file, or empty when cancelled.
QString open_file_name(const QString &default_suffix, const QStringList &filters,
                       QWidget *parent = nullptr);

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
