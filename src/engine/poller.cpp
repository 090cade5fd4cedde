#include "engine/poller.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <utility>

#include "line/config.h"
#include "line/traffic_log.h"

Poller::Poller(int tab_index, Pass pass) : tab_index_(tab_index), pass_(std::move(pass)) {}

Poller::~Poller() {
    flag_stop_read = 1;
    if (worker_.joinable()) worker_.join();
}

QHBoxLayout *Poller::make_buttons(QWidget *tab) {
    start_ = new QPushButton(QStringLiteral("Старт чтения"), tab);
    stop_ = new QPushButton(QStringLiteral("Стоп чтения"), tab);
    auto *row = new QHBoxLayout;
    row->addWidget(start_);
    row->addWidget(stop_);
    row->addStretch();
    start_->setEnabled(true);
    stop_->setEnabled(false);
    connect(start_, &QPushButton::clicked, this, &Poller::start);
    connect(stop_, &QPushButton::clicked, this, &Poller::stop);
    return row;
}

void Poller::start() {
    stop_->setEnabled(true);
    start_->setEnabled(false);
    {
        // A worker still finishing its last pass after a stop sees the
        // cleared request at its next test and simply goes on.
        std::lock_guard guard(state_mutex_);
        flag_stop_read = 0;
        if (flag_read.load() != 0) return;
        flag_read = 1;
    }
    if (worker_.joinable()) worker_.join();  // it has cleared flag_read: it is leaving
    worker_ = std::thread(&Poller::run, this);
}

void Poller::stop() {
    flag_stop_read = 1;
    start_->setEnabled(true);
    stop_->setEnabled(false);
}

void Poller::post(std::function<void()> show) {
    handover_.post(std::move(show));
}

bool Poller::keep_polling() {
    std::lock_guard guard(state_mutex_);
    if (config::tab_num.load() == tab_index_ && flag_stop_read.load() == 0) return true;
    flag_read = 0;
    return false;
}

void Poller::run() {
    const traffic::Origin origin(tab_index_);
    bool read_ok = true;
    while (read_ok) {
        std::lock_guard guard(lock);
        if (!keep_polling()) break;
        read_ok = pass_();
    }
    if (!read_ok) {
        std::lock_guard guard(state_mutex_);
        flag_read = 0;
    }
    post([this] { finished(); });
}

void Poller::finished() {
    // Start may have launched a new worker since this one ended.
    if (flag_read.load() != 0) return;
    start_->setEnabled(true);
    stop_->setEnabled(false);
    emit ended();
}
