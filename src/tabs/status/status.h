// Status tab: fifteen lamps per shown channel, one per bit of the channel's
// state word, polled by a worker pass after pass.
#pragma once

#include <QWidget>
#include <array>
#include <cstdint>
#include <optional>

#include "engine/poller.h"

class QGroupBox;
class QPushButton;
class LampCanvas;

class Tab6 : public QWidget {
    Q_OBJECT
public:
    explicit Tab6(QWidget *parent = nullptr);

    void change_tab_status();
    void startstateread();
    void stopstateread();
    Poller &poller() { return poller_; }

    QPushButton *start_read = nullptr;
    QPushButton *stop_read = nullptr;
    // Rebuilt by change_tab_status: row labels, channel headers and the
    // canvas whose circle (c - 1) * 15 + j is the lamp of bit j of channel c.
    QGroupBox *frame = nullptr;
    LampCanvas *canvas = nullptr;

signals:
    // The words of one complete pass have coloured the lamps.
    void lamps_shown();

private:
    using Words = std::array<std::optional<uint16_t>, 4>;
    bool startstateread_tread();
    void show_words(const Words &words);

    int panel_channels_ = 0;
    // Last: destroyed first, so the worker is gone before anything it posts to.
    Poller poller_;
};
