// The user guide the package ships (guide.html), opened in the desktop's
// browser from "Справка" and with F1.
#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace user_guide {

// The working directory's doc/guide.html first (a build tree), then the one
// beside the program, then where the package puts it, relative to the
// program and absolute.
QStringList candidates(const QString &program_dir);

// The first candidate that exists, or empty.
QString path(const QString &program_dir);

// Opens the guide through dialogs::open_url; a box says so when there is
// none or nothing opens it.
void open(QWidget *parent);

}  // namespace user_guide
