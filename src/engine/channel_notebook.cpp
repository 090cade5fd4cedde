/*
 * Keeps a tab widget's pages in step with a rule for which channels show, and reports the selected
 * channel to one callback. User changes arrive through currentChanged; those made by the rule are
 * worked out with signals blocked and reported once afterwards.
 */
#include "engine/channel_notebook.h"

#include <QSignalBlocker>
#include <QVBoxLayout>

#include "line/config.h"

ChannelNotebook::ChannelNotebook(const QStringList &titles, std::function<bool(int)> rule,
                                 int tab_index, QWidget *parent)
    : QTabWidget(parent), rule_(std::move(rule)), tab_index_(tab_index) {
    // The tabs go in before the signal is connected, so the selection made by the first one is not
    // reported.
    for (const QString &t : titles) addTab(new QWidget(this), t);
    connect(this, &QTabWidget::currentChanged, this, [this](int index) {
        if (index >= 0 && selected_) selected_(index + 1);
    });
}

QStringList ChannelNotebook::channel_titles() {
    return {QStringLiteral("Канал 1"), QStringLiteral("Канал 2"), QStringLiteral("Канал 3"),
            QStringLiteral("Канал 4")};
}

bool ChannelNotebook::update_visibility() {
    const int before = currentIndex();
    int now = before;
    {
        // Hiding the current tab can make Qt select another by itself, so the old index is taken
        // beforehand.
        const QSignalBlocker quiet(this);
        for (int i = 0; i < count(); ++i) setTabVisible(i, rule_(i + 1));
        // The nearest shown channel at or before the hidden one, else the
        // first shown.
        if (now < 0 || !isTabVisible(now)) {
            int pick = -1;
            for (int i = std::max(now, 0); i >= 0 && pick < 0; --i)
                if (isTabVisible(i)) pick = i;
            // With channels 3 and 4 shown and 2 just hidden, the search back finds none and this
            // one picks 3.
            for (int i = 0; i < count() && pick < 0; ++i)
                if (isTabVisible(i)) pick = i;
            now = pick;
        }
        setCurrentIndex(now);
        now = currentIndex();
    }
    if (now == before) return false;
    if (now >= 0 && selected_) selected_(now + 1);
    return true;
}

bool ChannelNotebook::gate() const {
    return config::tab_num.load() == tab_index_;
}

QWidget *fresh_content(QTabWidget *notebook, int index, QWidget *old) {
    delete old;
    QWidget *page = notebook->widget(index);
    if (!page->layout()) new QVBoxLayout(page);
    auto *content = new QWidget(page);
    page->layout()->addWidget(content);
    return content;
}
