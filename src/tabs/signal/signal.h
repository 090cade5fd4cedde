// Signal settings tab: the instrument's probe voltage and sampling rate, and
// per channel the acquisition and detection settings with three live values.
// Line work runs on the tab's job thread.
#pragma once

#include <QWidget>
#include <memory>
#include <vector>

#include "engine/form.h"
#include "engine/job_runner.h"

class ChannelNotebook;
class QTimer;

class Tab12 : public QWidget {
    Q_OBJECT
public:
    explicit Tab12(QWidget *parent = nullptr);
    ~Tab12() override;

    // The tab-change fan-out: sub-tabs by the channel count, then the entry
    // read when this is the selected tab.
    void change_tab_signal();
    void select_tab_signal(int channel);
    void enter_tab_signal();
    void create_channel_signal(int channel);

    // The buttons, on the channel `tab_id`.
    void proberead();
    void probetwrite();
    void filterwrite();
    void additionalsettingswrite();
    void additionalsettingsread();

    ChannelNotebook *notebook_signal = nullptr;
    int tab_id = 1;
    Form &form() { return *form_; }
    // A read is waiting out its pause or a job is on the line.
    bool busy() const;

private:
    // The instrument needs a pause before the device-wide pair is read; the
    // panel's buttons stay off meanwhile.
    void read_after_pause(std::vector<int> order, bool rebuild);
    void cancel_pause();
    void read_now(std::vector<int> order, bool rebuild);
    void enable_buttons(bool on);

    std::unique_ptr<Form> form_;
    QWidget *panel_ = nullptr;
    QTimer *pause_ = nullptr;
    std::vector<int> paused_order_;
    bool paused_rebuild_ = false;
    // Last: its jobs end before the form they report to goes.
    JobRunner jobs_;
};
