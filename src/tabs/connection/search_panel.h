// "Поиск прибора" on the connection tab: the range, the speeds and the
// wait of a search, its progress and the instruments it found. The line
// work runs as a job of the connection, handed in by its owner.
#pragma once

#include <QGroupBox>
#include <functional>
#include <memory>
#include <vector>

#include "engine/job_runner.h"
#include "tabs/connection/device_search.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableWidget;

class SearchPanel : public QGroupBox {
    Q_OBJECT
public:
    // What the panel needs of the connection it serves.
    struct Link {
        // Fills the port, byte timeout and chosen speed; a refusal's text.
        std::function<QString(SearchRequest &)> prepare;
        std::function<void(JobRunner::Work, std::function<void()>)> run;
        std::function<void()> cancel;
        std::function<void(const FoundDevice &, const QByteArray &port)> choose;
    };
    SearchPanel(Link link, std::vector<int> all_bauds, QWidget *parent = nullptr);

    bool running() const { return running_; }

    QLineEdit *first = nullptr;
    QLineEdit *last = nullptr;
    QLineEdit *wait = nullptr;
    QCheckBox *all_speeds = nullptr;
    QCheckBox *stop_at_first = nullptr;
    QPushButton *start_button = nullptr;
    QPushButton *cancel_button = nullptr;
    QProgressBar *progress = nullptr;
    QLabel *state = nullptr;
    QTableWidget *found_table = nullptr;

private:
    void start();
    void show_step(const SearchStep &step);
    void add_found(const FoundDevice &device);
    void finish(const SearchResult &result);

    Link link_;
    std::vector<int> all_bauds_;
    std::vector<FoundDevice> found_;
    QByteArray port_;
    SearchRequest request_;
    bool running_ = false;
};
