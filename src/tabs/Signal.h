// Signal settings tab: acquisition and filtering per channel.
#pragma once

#include <QWidget>

class Tab12 : public QWidget {
public:
    explicit Tab12(QWidget *parent = nullptr) : QWidget(parent) {}

    // The tab-change fan-out: rebuilds the channel layout for the present
    // configuration. The page has no panels yet.
    void change_tab_signal() {}
};
