// Doser tab: dosers 1-4 and the preset doses.
#pragma once

#include <QWidget>

#include "observed.h"

class Tab3 : public QWidget {
public:
    explicit Tab3(QWidget *parent = nullptr) : QWidget(parent) {}

    // The tab-change fan-out: rebuilds the channel layout for the present
    // configuration. The page has no panels yet.
    void change_tab_doser() {}

    // The dose choice value; the main window makes change_choice_dose its
    // observer.
    ObservedText textvariable_choice_dose;
    void change_choice_dose() {}
};
