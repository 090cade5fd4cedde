/*
 * Puts a calendar button beside a date field whose text stays the only store of the value. Opening
 * the menu reads the text through date_of to preselect a day, and clicking a day writes the text
 * back through with_date. Both go by fixed positions: the date is the first 8 characters, the time
 * the 8 from position 9.
 */
#include "tabs/archives/date_picker.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QTime>
#include <QToolButton>
#include <QWidgetAction>

namespace date_picker {

namespace {
const QString date_format = QStringLiteral("dd/MM/yy");
const QString time_format = QStringLiteral("HH:mm:ss");
}  // namespace

QDate date_of(const QString &text) {
    // Qt reads yy as 19yy, so 05/03/24 first becomes 1924 and is lifted to 2024 below, while
    // 05/03/85 stays 1985.
    QDate d = QDate::fromString(text.left(8), date_format);
    // Two-digit years as the instrument counts them: 69-99 are 1969-1999.
    if (d.isValid() && d.year() < 1969) d = d.addYears(100);
    return d;
}

QString with_date(const QString &text, QDate date) {
    const QTime time = QTime::fromString(text.mid(9, 8), time_format);
    return date.toString(date_format) + u' ' +
           (time.isValid() ? time : QTime(0, 0)).toString(time_format);
}

QWidget *with_calendar(QLineEdit *field, QWidget *parent) {
    auto *holder = new QWidget(parent);
    auto *row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    field->setParent(holder);
    row->addWidget(field);
    auto *button = new QToolButton(holder);
    button->setText(QStringLiteral("…"));
    button->setToolTip(QStringLiteral("Выбрать дату в календаре"));
    button->setPopupMode(QToolButton::InstantPopup);
    auto *menu = new QMenu(button);
    auto *calendar = new QCalendarWidget(menu);
    calendar->setGridVisible(true);
    auto *action = new QWidgetAction(menu);
    action->setDefaultWidget(calendar);
    menu->addAction(action);
    button->setMenu(menu);
    QObject::connect(menu, &QMenu::aboutToShow, calendar, [field, calendar] {
        const QDate shown = date_of(field->text());
        calendar->setSelectedDate(shown.isValid() ? shown : QDate::currentDate());
    });
    // clicked comes from the user's click, so the setSelectedDate above does not write the field.
    // The menu is closed by hand because a click inside the embedded calendar does not trigger its
    // action.
    QObject::connect(calendar, &QCalendarWidget::clicked, field, [field, menu](QDate date) {
        field->setText(with_date(field->text(), date));
        menu->close();
    });
    row->addWidget(button);
    return holder;
}

}  // namespace date_picker
