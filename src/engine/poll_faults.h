// "Продолжать опрос при сбоях": whether a poll goes on past a read that
// failed, and the count of such reads since the poll started. A glitch on
// the line then greys one value instead of ending the watch.
#pragma once

#include <QObject>
#include <QString>
#include <atomic>

class QCheckBox;
class QHBoxLayout;
class QLabel;
class QWidget;

class PollFaults {
public:
    // The check box and the count beside it; the choice is remembered
    // under `key`.
    QHBoxLayout *make_row(QWidget *parent, const QString &key);
    QCheckBox *box() const { return box_; }
    QLabel *counter() const { return counter_; }

    // Any thread.
    bool keep_going() const { return keep_going_.load(); }
    // Worker: one more read failed and the poll went on. The count shows
    // once show_count() runs on the GUI thread.
    void count() { ++count_; }
    int failures() const { return count_.load(); }
    // GUI thread.
    void show_count();
    // A poll starts: counted anew.
    void reset();

private:
    std::atomic<bool> keep_going_{false};
    std::atomic<int> count_{0};
    QCheckBox *box_ = nullptr;
    QLabel *counter_ = nullptr;
};
