// Preloaded into the packaged program by the package test, never packaged:
// once the window is up it enters the simulator's port (FLOW_PACKAGE_PORT),
// presses "Соединение" and prints what the window then shows, as a user
// would see it.
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

namespace {

QWidget *main_window() {
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->findChild<QPushButton *>(QStringLiteral("chanel_connection")))
            return w;
    return nullptr;
}

QLineEdit *entry_starting(QWidget *window, const QString &start) {
    for (QLineEdit *e : window->findChildren<QLineEdit *>())
        if (e->text().startsWith(start)) return e;
    return nullptr;
}

void say(const char *what, const QString &text) {
    std::printf("%s: %s\n", what, text.toUtf8().constData());
    std::fflush(stdout);
}

void connect_when_shown() {
    auto *timer = new QTimer(qApp);
    auto *since = new QElapsedTimer;
    since->start();
    QObject::connect(timer, &QTimer::timeout, qApp, [timer, since] {
        QWidget *window = main_window();
        if (window && timer->property("pressed").isNull()) {
            QComboBox *port = nullptr;
            for (QLabel *l : window->findChildren<QLabel *>())
                if (l->text() == QStringLiteral("COM-порт"))
                    port = qobject_cast<QComboBox *>(l->buddy());
            if (!port) return;
            port->setEditText(QString::fromLocal8Bit(qgetenv("FLOW_PACKAGE_PORT")));
            say("cwd", QDir::currentPath());
            timer->setProperty("pressed", true);
            window->findChild<QPushButton *>(QStringLiteral("chanel_connection"))->click();
            return;
        }
        if (window && entry_starting(window, QStringLiteral("Канал открыт"))) {
            QLineEdit *name = entry_starting(window, QStringLiteral("ДИС"));
            say("connected", name ? name->text() : QString());
            timer->stop();
            QCoreApplication::exit(0);
            return;
        }
        if (since->elapsed() > 30000) {
            auto *label =
                window ? window->findChild<QLabel *>(QStringLiteral("answer_label")) : nullptr;
            say("not connected", label ? label->text() : QStringLiteral("no window"));
            std::_Exit(1);  // a message box may hold a nested loop
        }
    });
    timer->start(50);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(connect_when_shown)
