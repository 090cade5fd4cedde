// Calibration tab: per channel the calibration values and coefficients with
// the zero, sensor and delay calibration procedures; the beam weights once
// for the instrument. Reads, writes and the procedures' polling run on the
// tab's job thread.
#pragma once

#include <QPointer>
#include <QWidget>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "engine/form.h"
#include "engine/job_runner.h"
#include "tabs/calibration/calibration_map.h"

class ChannelNotebook;
class QPushButton;

class Tab7 : public QWidget {
    Q_OBJECT
public:
    explicit Tab7(QWidget *parent = nullptr);
    ~Tab7() override;

    // The tab-change fan-out: shows the sub-tabs of the channel count.
    void change_tab_calibration();
    void select_tab_callibration(int subtab);
    // `subtab` 1..4 a channel, `count` (the last) the weights.
    void create_channel_calibration(int subtab, int count);

    // Buttons of a channel sub-tab, on the selected channel.
    void readcallibration();
    void enterzerooffset();
    void enteruzwall();
    void enteruzcover();
    void enteruzstabl();
    void enteraddrelay();
    void k1enter();
    void k2enter();
    void k3enter();
    void kpenter();
    void ksenter();
    void readsensor();
    void writesensor();
    // Buttons of the weights sub-tab.
    void readweight();
    void writeweight();

    // The procedures' "Старт" and "Стоп".
    void startcallibrationnull();
    void stopcallibrationnull();
    void startcallibrationsensor();
    void stopcallibrationsensor();
    void startcallibrationdelay();
    void stopcallibrationdelay();

    // The window closes: every procedure ends before its next transaction,
    // a stop asked for is still written, and a failed one is reported.
    void close_down();

    ChannelNotebook *notebook_calibration = nullptr;
    Form &form() { return *form_; }
    // A read or write is on the line or a procedure's worker has not ended.
    bool busy() const;
    bool procedure_alive(calibration_map::Procedure p) const { return alive_[p]; }

    // Held by a procedure's worker through each pass.
    std::mutex lock;

signals:
    // A procedure ended by itself (the link closed): why, for the status bar.
    void line_failure(const QString &why);

private:
    enum class Outcome {
        cancelled,
        stopped,
        left,
        link_closed,
        start_failed,
        // The 1 got no answer, so it may have been taken: a 0 followed.
        start_uncertain,
        start_uncertain_stop_failed,
        stop_failed
    };

    void write_field(int id);
    void start_procedure(calibration_map::Procedure p);
    void stop_procedure(calibration_map::Procedure p, bool on_behalf);
    void launch(calibration_map::Procedure p, int channel);
    // Worker side.
    Outcome run_procedure(calibration_map::Procedure p, int channel, const JobRunner::Context &job);
    Outcome write_stop(calibration_map::Procedure p, int channel, const JobRunner::Context &job);
    void read_and_show(std::span<const int> ids, int channel, const JobRunner::Context &job);
    void show_unshown();
    void procedure_ended(calibration_map::Procedure p, Outcome outcome);
    // The box of an outcome that needs one.
    void report(calibration_map::Procedure p, Outcome outcome);
    // GUI thread: the form's reads and writes, with the buttons they rest.
    void form_read(std::vector<int> order, int channel);
    void form_write(std::span<const int> order, int channel);
    // Idle, or Running P on the sub-tab it runs on.
    void show_buttons();

    std::unique_ptr<Form> form_;
    QPointer<QWidget> panel_;
    QPointer<QPushButton> start_[calibration_map::procedure_count];
    QPointer<QPushButton> stop_[calibration_map::procedure_count];
    // GUI thread: a worker of the procedure exists; a Start waits for it.
    bool alive_[calibration_map::procedure_count] = {};
    bool pending_[calibration_map::procedure_count] = {};
    // Values a worker has read and the GUI thread not yet shown, the latest
    // per field. A loop on a closed link fails at once, pass after pass: its
    // values go over as one call per batch, so the hand-over stays short.
    std::mutex unshown_mutex_;
    std::vector<std::pair<int, ReadValue>> unshown_;
    bool show_posted_ = false;
    // The selected sub-tab, kept by the GUI thread for the workers' checks.
    std::atomic<int> selected_subtab_{1};
    // Procedure workers inside their job, and what those that ended while
    // the window closed came to; close_down waits for them.
    std::atomic<bool> closing_{false};
    std::mutex workers_mutex_;
    std::condition_variable workers_done_;
    int workers_ = 0;
    std::vector<std::pair<calibration_map::Procedure, Outcome>> ended_closing_;
    // Last: its jobs end before what they report to goes.
    JobRunner jobs_;
};
