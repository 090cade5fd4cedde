// Qt's own texts (standard buttons of message boxes, context menus of the
// entries) in Russian, like the rest of the window.
#pragma once

#include <QString>

class QCoreApplication;

// Loads qtbase_ru from `directory` (empty: where Qt keeps its translations)
// and installs it in `app`. False, and Qt stays in English, when there is no
// such file.
bool install_qt_translation(QCoreApplication &app, const QString &directory = {});
