// A date field of the archives in the instrument's own text ("dd/MM/yy
// HH:mm:ss"), still typed as before, with a calendar beside it.
#pragma once

#include <QDate>
#include <QString>

class QLineEdit;
class QWidget;

namespace date_picker {

// `field` with a button that opens a calendar; a picked day replaces the
// date of the text and keeps its time.
QWidget *with_calendar(QLineEdit *field, QWidget *parent);

// `text` with its date replaced by `date`; a text without a readable time
// gets 00:00:00.
QString with_date(const QString &text, QDate date);
// The date of an instrument text, or an invalid date.
QDate date_of(const QString &text);

}  // namespace date_picker
