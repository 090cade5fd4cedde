// Doser tab: dosers 1-4 and the preset doses. One set of values serves all
// doser panels; a panel is built anew at each sub-tab selection. The poll
// and every operation run as jobs on the tab's one worker, so their
// transactions never interleave.
#pragma once

#include <QPointer>
#include <QPushButton>
#include <QWidget>
#include <atomic>
#include <memory>
#include <vector>

#include "engine/form.h"
#include "engine/job_runner.h"
#include "engine/poll_faults.h"
#include "engine/poll_pace.h"
#include "tabs/doser/doser_jobs.h"

class ChannelNotebook;
class QGridLayout;
class QTimer;

class Tab3 : public QWidget {
    Q_OBJECT
public:
    explicit Tab3(QWidget *parent = nullptr);
    ~Tab3() override;

    void select_tab_doser(int sub_tab);
    void create_doser_param(int sub_tab);
    void change_choice_dose();
    void change_tab_doser();

    // Doser panel buttons: each acts on the doser of the selected sub-tab.
    void readdose();
    void executedose();
    void startread();
    void stopread();
    void choicedosestand();
    void writedose();
    // Dose list buttons.
    void click_read_dose();
    void click_write_dose();

    ChannelNotebook *notebook = nullptr;
    Form &form() { return *form_; }
    // A job, a pause or the poll is under way.
    bool busy() const { return ops_ > 0; }
    PollFaults &faults() { return faults_; }
    bool polling() const { return poll_ != nullptr && !poll_->stop.load(); }
    // The poll's job has not ended yet (it may be on its final read).
    bool poll_alive() const { return poll_ != nullptr; }
    // Doser whose sub-tab is selected (1-4), or the dose list.
    int tab_id() const { return tab_id_.load(); }

signals:
    // The poll ended by itself (a failed read, a closed link): why, for the
    // status bar.
    void line_failure(const QString &why);
    // A poll has started: an earlier failure no longer holds.
    void poll_started();

private:
    std::unique_ptr<Form> form_;

public:
    // The dose choice value; the main window makes change_choice_dose its
    // observer.
    FieldValue &textvariable_choice_dose;

private:
    // A command, a choice or a set dose: what goes out and what follows.
    struct Operation {
        int doser = 1;
        bool stop_first = true;  // the poll ends before anything goes out
        std::vector<PlannedWrite> writes;
        bool read_after = true;
        bool poll_after = false;
    };
    void operate(Operation op);
    void execute_command(int doser, int command);
    void start_poll(int doser);
    // Asks the running poll to end with its final read.
    void request_stop();
    void add_set_dose_row();
    void remove_set_dose_row();
    void update_buttons();
    void begin_op();
    void end_op();

    std::atomic<int> tab_id_{1};
    int ops_ = 0;
    std::shared_ptr<DoserPoll> poll_;  // the poll the buttons speak of
    QTimer *select_pause_ = nullptr;
    QWidget *panel_ = nullptr;
    int panel_tab_ = 0;  // the sub-tab the panel was built for
    QGridLayout *panel_rows_ = nullptr;
    std::vector<QWidget *> set_dose_row_;
    // Buttons of the panel on screen, by what they do.
    QPointer<QPushButton> read_button_, execute_button_, start_button_, stop_button_,
        choice_button_, write_dose_button_, list_read_button_, list_write_button_;
    PollPace pace_;
    PollFaults faults_;
    // Last: its jobs end before the values they report to go.
    JobRunner jobs_;
};
