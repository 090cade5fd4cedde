// A notebook whose every tab stays in sight on a small screen: narrow
// margins around the titles and, where even that is too wide, titles
// shortened with "…" (whole in the tab's tip) instead of scroll arrows
// that hide the last tabs.
#pragma once

#include <QTabBar>
#include <QTabWidget>

class CompactTabBar : public QTabBar {
public:
    explicit CompactTabBar(QWidget *parent = nullptr);

protected:
    QSize tabSizeHint(int index) const override;
    void tabInserted(int index) override;

private:
    int natural_width(int index) const;
    // The width no tab exceeds, so that all fit beside each other.
    int widest_allowed() const;
};

class CompactTabWidget : public QTabWidget {
public:
    explicit CompactTabWidget(QWidget *parent = nullptr);

protected:
    void resizeEvent(QResizeEvent *event) override;
};
