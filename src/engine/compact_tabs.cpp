#include "engine/compact_tabs.h"

#include <QFontMetrics>
#include <QProxyStyle>
#include <QResizeEvent>
#include <algorithm>
#include <climits>
#include <numeric>
#include <vector>

namespace {

// The application's style with narrower margins beside a tab's title; the
// style lays the title out with the same metric it sizes the tab by.
class NarrowTabs : public QProxyStyle {
public:
    int pixelMetric(PixelMetric metric, const QStyleOption *option,
                    const QWidget *widget) const override {
        const int usual = QProxyStyle::pixelMetric(metric, option, widget);
        if (metric != PM_TabBarTabHSpace) return usual;
        return std::min(
            usual,
            QFontMetrics(widget ? widget->font() : QFont()).horizontalAdvance(QLatin1Char('0')));
    }
};

}  // namespace

CompactTabBar::CompactTabBar(QWidget *parent) : QTabBar(parent) {
    auto *style = new NarrowTabs;
    style->setParent(this);
    setStyle(style);
    setUsesScrollButtons(false);
    setElideMode(Qt::ElideRight);
    setExpanding(false);
}

int CompactTabBar::natural_width(int index) const {
    return QTabBar::tabSizeHint(index).width();
}

int CompactTabBar::widest_allowed() const {
    const QWidget *holder = parentWidget();
    const int room = holder ? holder->width() - 4 : width();
    std::vector<int> widths;
    for (int i = 0; i < count(); ++i)
        if (isTabVisible(i)) widths.push_back(natural_width(i));
    const auto total = [&](int cap) {
        return std::accumulate(widths.begin(), widths.end(), 0,
                               [cap](int sum, int w) { return sum + std::min(w, cap); });
    };
    if (widths.empty() || total(INT_MAX) <= room) return INT_MAX;
    // Only the longest titles give way, down to a few characters.
    int low = fontMetrics().horizontalAdvance(QStringLiteral("Ааа…")), high = room;
    while (low < high) {
        const int mid = (low + high + 1) / 2;
        if (total(mid) <= room)
            low = mid;
        else
            high = mid - 1;
    }
    return low;
}

QSize CompactTabBar::tabSizeHint(int index) const {
    QSize size = QTabBar::tabSizeHint(index);
    size.setWidth(std::min(natural_width(index), widest_allowed()));
    return size;
}

void CompactTabBar::tabInserted(int index) {
    QTabBar::tabInserted(index);
    if (tabToolTip(index).isEmpty()) setTabToolTip(index, tabText(index));
}

CompactTabWidget::CompactTabWidget(QWidget *parent) : QTabWidget(parent) {
    setTabBar(new CompactTabBar(this));
}

void CompactTabWidget::resizeEvent(QResizeEvent *event) {
    // The tabs' widths follow the room the notebook has: the bar lays its
    // tabs out anew (which setting its elide mode asks for) before the
    // notebook places it.
    if (event->size().width() != event->oldSize().width()) tabBar()->setElideMode(Qt::ElideRight);
    QTabWidget::resizeEvent(event);
}
