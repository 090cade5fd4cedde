// System settings tab: interface settings, device kind, initialisation,
// volume reset and the device clock. Nothing is read on entry; the line
// work runs on the tab's job thread.
#pragma once

#include <QWidget>
#include <memory>

#include "engine/form.h"
#include "engine/job_runner.h"

class DeviceClock;

class Tab10 : public QWidget {
    Q_OBJECT
public:
    explicit Tab10(QWidget *parent = nullptr);
    ~Tab10() override;

    void readparameters();
    void readsettings();
    void writeadress();
    void writerate();
    void writerts();
    void writedevice();
    void initdevice();
    void nulldevice();

    Form &form() { return *form_; }

signals:
    // The instrument took a new address or speed (0: unchanged); the link
    // must follow it.
    void instrument_moved(int address, int baud);

public:
    DeviceClock *clock() const { return clock_; }

private:
    std::unique_ptr<Form> form_;

public:
    // The device kind shown; every write of it, picked or read, runs the
    // configuration fan-out of the main window.
    FieldValue &textvariable_configuration_device;

private:
    // Job side: "Прочитать параметры" in full.
    void read_parameters(const Session &s);
    // An integer field outside [low, high] is refused with one box.
    // A confirmed command: 1 to its register.
    void command(int id, const QString &title, const QString &question);
    // Address or speed: once written, the link follows.
    void write_line_setting(int id);

    DeviceClock *clock_ = nullptr;
    // Last: its jobs end before the forms they report to go.
    JobRunner jobs_;
};
