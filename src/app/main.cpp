// Program start: load the device link library, then show the window.
#include <QApplication>
#include <cstdio>
#include <string>

#include "app/main_window.h"
#include "app/qt_translation.h"
#include "engine/dialogs.h"
#include "engine/remembered.h"
#include "line/config.h"

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    // Where the remembered settings live: ~/.config/flowmon/flowmon.conf.
    QCoreApplication::setOrganizationName(QString::fromLatin1(remembered::organisation));
    QCoreApplication::setApplicationName(QString::fromLatin1(remembered::application));
    // Without the package qt6-translations-l10n the buttons stay in English.
    if (!install_qt_translation(app)) std::printf("flowmon: Qt's Russian translation not found\n");
    std::string why;
    if (!config::load_library(config::so_file, why)) {
        std::fprintf(stderr, "flowmon: cannot load %s: %s\n", config::so_file, why.c_str());
        // Nobody could answer a box on the offscreen platform.
        if (QGuiApplication::platformName() != QLatin1String("offscreen"))
            dialogs::error(
                QStringLiteral("Ошибка"),
                QStringLiteral("Не удалось загрузить библиотеку связи %1:\n%2")
                    .arg(QString::fromUtf8(config::so_file), QString::fromStdString(why)));
        return 1;
    }
    MainWindow window;
    window.show();
    return app.exec();
}
