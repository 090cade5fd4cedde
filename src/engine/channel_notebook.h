// The channel sub-tabs of a settings tab. Which channels show is a rule the
// tab passes in; a change of visibility moves the selection with the
// notebook's signals blocked and then reports the new selection once, so
// hiding the selected sub-tab never builds or reads the channels passed on
// the way.
#pragma once

#include <QStringList>
#include <QTabWidget>
#include <functional>

class ChannelNotebook : public QTabWidget {
public:
    // `rule(c)`: channel c (1-based) is shown. `tab_index`: the main tab the
    // notebook lives on, for the automatic-read gate.
    ChannelNotebook(const QStringList &titles, std::function<bool(int)> rule, int tab_index,
                    QWidget *parent = nullptr);
    // The first sub-tabs of a settings tab: "Канал 1" to "Канал 4".
    static QStringList channel_titles();

    // Runs with the selected channel after every change of selection, the
    // user's or update_visibility's.
    void on_selected(std::function<void(int channel)> selected) { selected_ = std::move(selected); }
    // Applies the rule; true when the selection moved (and was reported).
    bool update_visibility();
    int channel() const { return currentIndex() + 1; }
    // Automatic reads happen only while the notebook's tab is the selected one.
    bool gate() const;

private:
    std::function<bool(int)> rule_;
    std::function<void(int)> selected_;
    const int tab_index_;
};

// The content of sub-tab `index` built anew: `old`, the content shown
// before, is deleted and an empty widget takes its place on the page.
QWidget *fresh_content(QTabWidget *notebook, int index, QWidget *old);
