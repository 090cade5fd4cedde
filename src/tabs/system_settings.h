// System settings tab: interface settings, device kind, initialisation,
// volume reset and the device clock.
#pragma once

#include <QWidget>

#include "observed.h"

class Tab10 : public QWidget {
public:
    explicit Tab10(QWidget *parent = nullptr) : QWidget(parent) {}

    // The device kind shown; every write of it runs the configuration
    // fan-out of the main window.
    ObservedText textvariable_configuration_device;
};
