// Parameters tab: pipe, sensor and processing settings per channel.
#pragma once

#include <QWidget>

class Tab8 : public QWidget {
public:
    explicit Tab8(QWidget *parent = nullptr) : QWidget(parent) {}

    // The tab-change fan-out: rebuilds the channel layout for the present
    // configuration. The page has no panels yet.
    void change_tab_parameters() {}
};
