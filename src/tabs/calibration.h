// Calibration tab: coefficients, beam weights and the calibration procedures.
#pragma once

#include <QWidget>

class Tab7 : public QWidget {
public:
    explicit Tab7(QWidget *parent = nullptr) : QWidget(parent) {}

    // The tab-change fan-out: rebuilds the channel layout for the present
    // configuration. The page has no panels yet.
    void change_tab_calibration() {}
};
