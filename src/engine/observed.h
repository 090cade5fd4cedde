// A text value whose observers run on every write, also of an equal text.
// An observer is not re-entered by writes made while it runs, so two values
// that mirror each other settle after one round. GUI thread only.
#pragma once

#include <QString>
#include <functional>
#include <utility>
#include <vector>

class ObservedText {
public:
    explicit ObservedText(QString value = {}) : value_(std::move(value)) {}

    const QString &get() const { return value_; }

    void set(const QString &value) {
        value_ = value;
        for (auto &show : views_) show(value_);
        if (running_) return;
        running_ = true;
        for (auto &observer : observers_) observer();
        running_ = false;
    }

    // Widgets that display the value follow every write, observers or not.
    void bind(std::function<void(const QString &)> show) {
        show(value_);
        views_.push_back(std::move(show));
    }
    void observe(std::function<void()> observer) { observers_.push_back(std::move(observer)); }

private:
    QString value_;
    std::vector<std::function<void(const QString &)>> views_;
    std::vector<std::function<void()>> observers_;
    bool running_ = false;
};
