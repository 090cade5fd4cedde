// The polling worker of a live tab: at most one thread, started and stopped
// by the tab's two buttons, ending on a stop request, when its tab is left,
// when a pass reports a failed read, or when the link closes.
#pragma once

#include <QObject>
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "engine/handover.h"
#include "engine/poll_faults.h"
#include "engine/poll_pace.h"
#include "line/traffic_log.h"

class QHBoxLayout;
class QPushButton;
class QWidget;

// The status bar's words for a poll or procedure that ended by itself.
namespace poll_note {
// Worker side: the last failed attempt at `address` of this thread's main
// tab after entry `after_seq`, from the traffic log.
std::optional<traffic::Entry> last_failure(int address, uint64_t after_seq = 0);
// How it failed: "нет ответа", "исключение 04", ...
QString failure_kind(int address);
// `what` (a tab or procedure) ended: the read of `address` failed.
QString read_failed(const QString &what, int address, const QString &kind);
QString link_closed(const QString &what);
}  // namespace poll_note

class Poller : public QObject {
    Q_OBJECT
public:
    // One pass, run on the worker thread with `lock` held; false ends the
    // worker. It must not touch widgets: it hands its results to post().
    // Before each read it asks may_read(); a read whose failure ends the
    // pass is named by failed_at().
    using Pass = std::function<bool()>;

    Poller(int tab_index, Pass pass);
    // Stops and joins the worker: a tab never outlives its thread.
    ~Poller() override;

    // Builds the tab's top row, "Старт чтения" and "Стоп чтения", whose
    // states follow the worker, and "Период опроса"; Start is enabled.
    QHBoxLayout *make_buttons(QWidget *tab);
    QPushButton *start_button() const { return start_; }
    QPushButton *stop_button() const { return stop_; }
    PollPace &pace() { return pace_; }
    PollFaults &faults() { return faults_; }
    void start();
    void stop();
    // The window closes: the worker ends before its next transaction and is
    // joined. Start does nothing afterwards.
    void close_down();

    // Worker side: runs `show` on the GUI thread, in posting order; what a
    // fast line brings is shown in batches a few tens of times a second.
    void post(std::function<void()> show);
    // Worker side: false once the window closes or the link is closed; the
    // pass then returns false at once.
    bool may_read() const;
    // Worker side: the read of `address` failed and ends the pass.
    void failed_at(int address) { failed_address_ = address; }
    // Worker side, with "Продолжать опрос при сбоях" on: a read failed and
    // the pass goes on; counted and shown beside the check box.
    void missed();

    std::atomic<int> flag_read{0};
    std::atomic<int> flag_stop_read{0};
    std::mutex lock;

signals:
    // The worker has ended and the buttons are idle again.
    void ended();
    // It ended by itself (a failed read, a closed link): why, for the
    // status bar.
    void failed(const QString &why);
    // A poll has started: an earlier "опрос остановлен" no longer holds.
    void started();

private:
    void run();
    // Worker, at the start of a pass: false (and flag_read cleared) when the
    // tab was left or a stop was requested. Start takes the same mutex, so a
    // press either reaches this worker or finds it gone, never neither.
    bool keep_polling();
    void finished(const QString &why);

    const int tab_index_;
    const Pass pass_;
    QPushButton *start_ = nullptr;
    QPushButton *stop_ = nullptr;
    std::thread worker_;
    std::mutex state_mutex_;
    // Also the worker's cancel token: no further attempt once it is set.
    std::atomic<bool> closing_{false};
    int failed_address_ = 0;  // worker only
    PollPace pace_;
    PollFaults faults_;
    Handover handover_;
};
