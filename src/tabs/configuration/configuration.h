// The configuration tab: every setting of every tab read at once, kept in
// a file, compared, restored into the instrument and printed.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "engine/job_runner.h"
#include "tabs/configuration/config_compare.h"
#include "tabs/configuration/config_file.h"
#include "tabs/configuration/config_read.h"

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTableWidget;

class TabConfiguration : public QWidget {
    Q_OBJECT
public:
    // `identification` gives the instrument's identification text as the
    // connection tab last received it.
    explicit TabConfiguration(std::function<QString()> identification, QWidget *parent = nullptr);
    ~TabConfiguration() override;

    void read_all();
    void cancel();
    void save_file();
    void open_file();
    void compare_with_device();
    void compare_with_file();
    void restore();
    void report();

    // A read or restore is under way, its end not yet shown.
    bool busy() const { return busy_; }
    // Called after a restore wrote the device kind, with the kind written.
    void on_device_kind_written(std::function<void(int)> call) { kind_written_ = std::move(call); }
    // Where the link is opened, for the report's page header.
    std::function<QString()> link_place;

    QPushButton *read_button = nullptr, *cancel_button = nullptr, *save_button = nullptr,
                *open_button = nullptr, *compare_device_button = nullptr,
                *compare_file_button = nullptr, *restore_button = nullptr, *report_button = nullptr;
    QProgressBar *progress = nullptr;
    QLabel *progress_text = nullptr;
    QLabel *caption = nullptr;
    QCheckBox *only_differences = nullptr;
    QTableWidget *table = nullptr;

    const std::optional<configuration::Snapshot> &last_read() const { return read_; }
    const std::optional<configuration::Snapshot> &opened() const { return opened_; }

private:
    struct View {
        QStringList headings;
        std::vector<QStringList> rows;
        std::vector<bool> marked;  // what "Только различия" keeps
    };
    void show_view(View view, const QString &text);
    void refill();
    void set_busy(bool on);
    void show_progress(configuration::Progress p);
    // What a job calls after each field: keeps the last in `last` and shows
    // it now and then.
    std::function<void(configuration::Progress)> progress_poster(
        const JobRunner::Context &c, std::shared_ptr<configuration::Progress> last);
    // Reads, parses and checks `path` as a job; `then` gets the file unless
    // a box has said why not.
    void load(const QString &path, std::function<void(configuration::Snapshot)> then);
    void show_comparison(const configuration::Snapshot &other, const QString &other_name);
    configuration::Snapshot header_now() const;

    std::function<QString()> identification_;
    std::function<void(int)> kind_written_;
    std::optional<configuration::Snapshot> read_, opened_;
    // The open comparison, for the report.
    std::vector<configuration::Row> comparison_;
    QString comparison_names_;
    // What the report calls the two sides: "Файл name.json", "Прибор".
    QString opened_name_;
    std::pair<QString, QString> report_names_;
    View view_;
    bool busy_ = false;
    // Last: its jobs end before the widgets they report to go.
    JobRunner jobs_;
};
