// Every message box and the save dialog go through here, so tests can
// answer them instead of blocking on a modal window.
#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <QUrl>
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

// The save dialogs' filters, one wording everywhere.
namespace filter {
inline const QString csv = QStringLiteral("Файлы CSV (*.csv)");
inline const QString pdf = QStringLiteral("Документ PDF (*.pdf)");
inline const QString png = QStringLiteral("Изображение PNG (*.png)");
inline const QString json = QStringLiteral("Файлы конфигурации (*.json)");
inline const QString all = QStringLiteral("Все файлы (*)");
}  // namespace filter

// The name a save dialog offers: what the file holds, the instrument when
// known, the date: "архив-часовой-ДИС-7xxK-зав.12345-2026-12-18.csv".
// Characters a file name should not carry become "-".
QString suggested_name(const QString &what, const QString &instrument, const QString &suffix,
                       const QDate &date = QDate::currentDate());

// What a save dialog offers; tests see it through set_save_offer_answerer.
struct SaveOffer {
    QString suffix;
    QStringList filters;
    QString name;  // suggested, without a folder
};

// The save dialog: returns the chosen path, or empty when cancelled.
// `filters` as QFileDialog takes them (see `filter`). It opens in
// save_folder(default_suffix) with `suggested` as the name, and the chosen
// file's folder becomes it if the program may write there.
QString save_file_name(const QString &default_suffix, const QStringList &filters,
                       QWidget *parent = nullptr, const QString &suggested = {});
// save_file_name, then `suffix` added to a name without one and an
// existing file replaced only when the user agrees; empty when cancelled.
QString save_as(const QString &suffix, const QStringList &filters, const QString &suggested,
                QWidget *parent = nullptr);
// The one confirmation of a save: "Сохранено: <путь>" in the status line.
void saved(const QString &path);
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

// save_as for a CSV file.
QString save_csv_file_name(QWidget *parent = nullptr, const QString &suggested = {});

// Opens `url` with the desktop's program for it (the user guide in the
// browser); false when nothing could open it.
bool open_url(const QUrl &url);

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
// The same, seeing the suggested name too.
using SaveOfferAnswerer = std::function<QString(const SaveOffer &offer)>;
void set_save_offer_answerer(SaveOfferAnswerer answerer);
// While set, URLs go to it instead of the desktop; it says whether one opened.
using UrlOpener = std::function<bool(const QUrl &url)>;
void set_url_opener(UrlOpener opener);
using OpenAnswerer = std::function<QString(const QStringList &filters)>;
void set_open_answerer(OpenAnswerer answerer);
// Boxes shown since the last take_shown(), oldest first.
std::vector<Shown> take_shown();

}  // namespace dialogs
