// Connection tab: link parameters, the connect procedure, identification.
#pragma once

#include <QWidget>
#include <cstdint>
#include <functional>

#include "observed.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// A time entry as whole seconds and the fraction's microseconds, cut.
struct TimeSplit {
    uint32_t seconds, micros;
};
TimeSplit split_time(double value);

class Tab11 : public QWidget {
    Q_OBJECT
public:
    explicit Tab11(QWidget *parent = nullptr);

    // The connect procedure; true on success.
    bool submit();
    void close_connection();
    void change_con_state();
    void update_ports();

    // Which procedure the button runs.
    enum class Action { Submit, Close };
    void set_action(Action action) { action_ = action; }
    Action action() const { return action_; }

    QPushButton *chanel_connection = nullptr;
    ObservedText textvariable_connection{QStringLiteral("Соединение")};
    QLabel *answer_label = nullptr;
    QString answer_parsed;

    QLineEdit *adress_device = nullptr;
    QComboBox *COM_port_choice = nullptr;
    QComboBox *rate_choice = nullptr;
    QLineEdit *bite_time = nullptr;
    QLineEdit *wait_response = nullptr;
    QLineEdit *count_request = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool fail(const QString &text);
    void read_configuration();

    Action action_ = Action::Submit;
};
