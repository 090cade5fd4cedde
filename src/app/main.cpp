// Program start: the command line, the device link library, then the window.
#include <QApplication>
#include <QFile>
#include <cstdio>
#include <string>

#include "app/about.h"
#include "app/main_window.h"
#include "app/qt_translation.h"
#include "engine/dialogs.h"
#include "engine/remembered.h"
#include "line/library_path.h"
#include "tabs/connection/program_params.h"

int main(int argc, char *argv[]) {
    // Where the remembered settings live: ~/.config/flowmon/flowmon.conf.
    QCoreApplication::setOrganizationName(QString::fromLatin1(remembered::organisation));
    QCoreApplication::setApplicationName(QString::fromLatin1(remembered::application));
    // --help and --version answer on a terminal without a display.
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    const about::Command command = about::parse(arguments);
    if (command.done) return command.exit_code;
    // Qt reads -platform itself, but not every spelling the parser takes.
    if (!command.platform.isEmpty()) qputenv("QT_QPA_PLATFORM", command.platform.toLocal8Bit());

    QApplication app(argc, argv);
    // Without the package qt6-translations-l10n the buttons stay in English.
    if (!install_qt_translation(app)) std::printf("flowmon: Qt's Russian translation not found\n");
    std::string path, why;
    if (!library_path::load(QFile::encodeName(QCoreApplication::applicationDirPath()).toStdString(),
                            path, why)) {
        std::fprintf(stderr, "flowmon: cannot load %s: %s\n", path.c_str(), why.c_str());
        // Nobody could answer a box on the offscreen platform.
        if (QGuiApplication::platformName() != QLatin1String("offscreen"))
            dialogs::error(QStringLiteral("Ошибка"),
                           QStringLiteral("Не удалось загрузить библиотеку связи %1:\n%2")
                               .arg(QString::fromStdString(path), QString::fromStdString(why)));
        return 1;
    }
    MainWindow window;
    if (!about::fill(command, window.parametres_prog_tab)) return 2;
    window.show();
    return app.exec();
}
