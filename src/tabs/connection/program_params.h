// Connection tab: link parameters, the connect procedure, identification.
#pragma once

#include <QWidget>
#include <cstdint>
#include <functional>

#include "engine/job_runner.h"
#include "engine/observed.h"
#include "line/link_open.h"

class QComboBox;
class QLabel;
class QLineEdit;
class LineChoice;
class QPushButton;
class SearchPanel;

class Tab11 : public QWidget {
    Q_OBJECT
public:
    explicit Tab11(QWidget *parent = nullptr);
    ~Tab11() override;

    // The connect procedure. Input it refuses is reported in the label at
    // once (false); otherwise the line work runs as a job and `report` gets
    // the outcome on the GUI thread, as connect_finished does.
    bool submit(std::function<void(bool)> report = {});
    void close_connection();
    // Closes the library's link as a job, then runs `after`.
    void close_link(std::function<void()> after);
    // A connect or close is under way; the connection buttons are disabled.
    bool link_busy() const { return link_jobs_count_ > 0; }
    void change_con_state();
    // No link: the buttons connect again, and the bar follows.
    void show_closed();
    void update_ports();
    // The instrument took a new address or speed (0: unchanged): the link
    // reopens there, as a job, and the fields show where it answers.
    void follow_instrument(int address, int baud);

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
    SearchPanel *search = nullptr;
    LineChoice *line = nullptr;

    // What the line part of the connect needs, taken at the press.
    using Inputs = LinkSettings;

signals:
    void connect_finished(bool ok);
    // A connect or close started (true) or ended (false).
    void link_busy_changed(bool busy);
    // The open link is gone by itself: why, for the status line.
    void link_lost(const QString &why);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool fail(const QString &text);
    // `key` non-zero: a job that cancel(key) can stop, such as the search.
    void link_job(JobRunner::Work work, std::function<void()> done, int key = 0);
    SearchPanel *build_search();
    // The connection's fields between runs.
    void recall_connection();
    void remember_connection() const;
    static constexpr int search_key = 1;
    static void read_configuration();
    // The other side closed the connection: the tab shows the link closed.
    void notice_lost_link();

    Action action_ = Action::Submit;
    // Where the open link is (GUI thread).
    LinkSettings linked_;
    int link_jobs_count_ = 0;
    // Last: its worker ends before the widgets it reports to.
    JobRunner link_jobs_;
};
