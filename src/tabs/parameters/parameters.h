// Parameters tab: pipe, sensor and processing settings per channel. One
// channel panel exists at a time, in the selected channel's sub-tab, built
// anew from the values the tab keeps for all four channels.
#pragma once

#include <QPointer>
#include <QWidget>
#include <memory>

#include "engine/form.h"
#include "engine/job_runner.h"

class ChannelNotebook;

class Tab8 : public QWidget {
    Q_OBJECT
public:
    explicit Tab8(QWidget *parent = nullptr);
    ~Tab8() override;

    // The tab-change fan-out: sub-tabs by channel count, and the read of the
    // selected channel when this tab is the one shown.
    void change_tab_parameters();
    void enter_tab_param();
    void select_tab_param(int channel);
    void select_tab_typy_scheme();
    void create_channel_param(int channel, int panel);

    void mainsettingswrite(int channel, int panel);
    void procresultread(int channel);
    void procresultwrite(int channel);

    ChannelNotebook *notebook_parameters = nullptr;
    int tab_id = 1;
    // The variant handed to a build that does not follow a read.
    const int panel = 0;
    // The variant the last build chose: what "Записать" writes.
    int shown_panel() const { return shown_panel_; }
    QWidget *channel_panel() const { return channel_panel_; }

    Form &form() { return *form_; }

private:
    std::unique_ptr<Form> form_;
    QPointer<QWidget> channel_panel_;
    int shown_panel_ = 0;
    // Counts channel reads: only the newest one rebuilds the panel.
    int reads_ = 0;
    // Last: its jobs end before the form they report to goes.
    JobRunner jobs_;
};
