// Measurements tab: the live values of each shown channel, polled by a
// worker pass after pass.
#pragma once

#include <QLabel>
#include <QString>
#include <QWidget>
#include <array>

#include "engine/observed.h"
#include "engine/poller.h"
#include "engine/read_state.h"

class QPushButton;
class LampCanvas;
class FlowTrend;

class Tab5 : public QWidget {
    Q_OBJECT
public:
    explicit Tab5(QWidget *parent = nullptr);

    // Value rows of the grid, top to bottom; the lamp row follows them.
    enum Row {
        consumption_row,
        rate_stream_row,
        vplus_row,
        vminus_row,
        vsum_row,
        rate_uzs_row,
        time_difference_row,
        half_sum_row,
        m_plus_row,
        m_minus_row,
        value_rows
    };

    // One channel's texts and lamp, read in one pass.
    struct ChannelValues {
        int channel = 1;
        std::array<QString, value_rows> texts;
        // Rows whose read went unanswered while the poll went on.
        std::array<bool, value_rows> missed{};
        bool alarm = false;
        bool alarm_missed = false;
    };

    void change_tab_measure();
    void startread();
    void stopread();
    Poller &poller() { return poller_; }

    QPushButton *start_read = nullptr;
    QPushButton *stop_read = nullptr;
    // The value grid of the shown channels: row labels in column 0, channel
    // c in column c. Rebuilt by change_tab_measure.
    QWidget *grid = nullptr;
    // Under the grid: the flow rates of the passes over the last minutes.
    FlowTrend *trend = nullptr;

    // Shown in the M+ and M- cells; they outlive the rebuilds of the grid.
    std::array<ObservedText, 4> textvariable_m_plus;
    std::array<ObservedText, 4> textvariable_m_minus;

signals:
    // A channel's values of one pass have reached the grid.
    void values_shown(int channel);

private:
    bool startread_tread();
    bool read_channel(int channel);
    void show_channel(const ChannelValues &values);
    // What cell `row` of channel index `i` (0-3) shows, kept across the
    // rebuilds of the grid; the lamp's at row value_rows.
    void mark(size_t i, int row, read_state::State state);

    std::array<std::array<QLabel *, value_rows>, 4> cells_{};
    std::array<LampCanvas *, 4> lamps_{};
    std::array<std::array<read_state::State, value_rows + 1>, 4> states_{};

    // Last: destroyed first, so the worker is gone before anything it posts to.
    Poller poller_;
};
