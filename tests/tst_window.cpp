// The main window as a desktop program: every page usable from a small
// laptop screen to a large one, the size it opens at, the keyboard and
// "О программе".
#include <QAbstractButton>
#include <QAction>
#include <QCalendarWidget>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QPointer>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QUrl>
#include <functional>

#include "app/about.h"
#include "app/keys.h"
#include "app/traffic_window.h"
#include "app/window_place.h"
#include "core/messages.h"
#include "engine/remembered.h"
#include "gui_fixture.h"
#include "line/library_path.h"
#include "tabs/archives/archive_panels.h"
#include "tabs/archives/archives.h"
#include "tabs/configuration/configuration.h"
#include "tabs/connection/line_choice.h"
#include "tabs/measure/flow_trend.h"
#include "tabs/measure/measure.h"

namespace {

QString plain(const QAbstractButton *b) {
    return QString(b->text()).remove(u'&');
}

// The mnemonic's letter in lower case, or null.
QChar mnemonic(const QString &text) {
    const qsizetype at = text.indexOf(u'&');
    return at < 0 || at + 1 >= text.size() ? QChar() : text.at(at + 1).toLower();
}

// Panels rebuilt and letters given out once the events have run.
void settle() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

// `check` on every combination of pages the notebooks under `root` show.
void walk(QWidget *root, const QString &where, const std::function<void(const QString &)> &check) {
    QList<QPointer<QTabWidget>> outer;
    for (QTabWidget *t : root->findChildren<QTabWidget *>()) {
        bool nested = false;
        for (QWidget *p = t->parentWidget(); p && p != root; p = p->parentWidget())
            nested = nested || qobject_cast<QTabWidget *>(p);
        if (t->isVisible() && !nested) outer << t;
    }
    if (outer.isEmpty()) return check(where);
    for (const QPointer<QTabWidget> &t : outer)
        for (int i = 0; t && i < t->count(); ++i) {
            t->setCurrentIndex(i);
            settle();
            walk(t->widget(i), where + u'/' + t->tabText(i), check);
        }
}

// Where `w` lies inside `outer`, in `outer`'s coordinates.
QRect rect_in(const QWidget *w, const QWidget *outer) {
    return QRect(w->mapTo(outer, QPoint(0, 0)), w->size());
}

// Why the button cannot be used as it stands, or empty: cut by a parent, or
// out of its page's view once scrolled to.
QString unusable(QAbstractButton *b, QScrollArea *scroll) {
    if (b->width() < b->minimumSizeHint().width() || b->height() < b->minimumSizeHint().height())
        return QStringLiteral("squeezed");
    for (QWidget *p = b->parentWidget(); p && p != scroll->viewport(); p = p->parentWidget()) {
        if (!p->rect().contains(rect_in(b, p))) return QStringLiteral("cut by its parent");
    }
    scroll->ensureWidgetVisible(b, 0, 0);
    QCoreApplication::processEvents();
    if (!scroll->viewport()->rect().contains(rect_in(b, scroll->viewport())))
        return QStringLiteral("out of view after scrolling");
    return {};
}

}  // namespace

class TestWindow : public QObject {
    Q_OBJECT
    std::unique_ptr<OwnSettings> settings;

private slots:
    // Each test its own settings place: nothing of the engineer's.
    void init() { settings = std::make_unique<OwnSettings>(); }
    void cleanup() { settings.reset(); }

    void pagesUsable_data() {
        QTest::addColumn<QSize>("size");
        QTest::newRow("1024 x 640") << QSize(1024, 640);
        QTest::newRow("1920 x 1080") << QSize(1920, 1080);
    }
    // Every button of every page can be scrolled to and is drawn whole;
    // sub-notebooks show their whole tab titles; the bar and the status
    // line stay inside the window.
    void pagesUsable() {
        QFETCH(QSize, size);
        ConnectedFixture f({}, 0);
        MainWindow &w = *f.window;
        w.resize(size);
        QCoreApplication::processEvents();
        QCOMPARE(w.size(), size);
        for (QWidget *b : std::initializer_list<QWidget *>{w.open_close_channel, w.traffic_button,
                                                           w.help_button, w.stats_reset})
            if (b->isVisible()) QVERIFY(w.rect().contains(rect_in(b, &w)));
        for (int i = 0; i < w.notebook->count(); ++i) {
            f.select_tab(i);
            auto *scroll = qobject_cast<QScrollArea *>(w.notebook->widget(i));
            QVERIFY(scroll);
            const QString page = w.notebook->tabText(i);
            int buttons = 0;
            // A page may rebuild a panel while the events run.
            QList<QPointer<QAbstractButton>> found;
            for (QAbstractButton *b : scroll->widget()->findChildren<QAbstractButton *>())
                found << b;
            for (const QPointer<QAbstractButton> &b : found) {
                if (!b || !b->isVisible() || qobject_cast<QTabBar *>(b->parentWidget())) continue;
                ++buttons;
                const QString why = unusable(b, scroll);
                QVERIFY2(why.isEmpty(),
                         qPrintable(page + u'/' + plain(b) + QStringLiteral(": ") + why));
            }
            QVERIFY2(buttons > 0, qPrintable(page));
            // Where the page has room for a notebook's whole titles, it shows
            // them: no "Токовый вых…" behind scroll arrows.
            for (QTabBar *bar : scroll->widget()->findChildren<QTabBar *>()) {
                if (!bar->isVisible() || bar->sizeHint().width() > scroll->viewport()->width())
                    continue;
                const QRect last = bar->tabRect(bar->count() - 1);
                QVERIFY2(last.right() < bar->width(), qPrintable(page + u'/' + bar->tabText(0)));
            }
        }
    }

    void pagesFitTheWidth_data() {
        QTest::addColumn<int>("points");
        QTest::newRow("offscreen font, 9 pt") << 9;
        QTest::newRow("a desktop's font, 10 pt") << 10;
        QTest::newRow("a large desktop font, 11 pt") << 11;
    }
    // From 1024 pixels up every page reads without scrolling sideways, and
    // every notebook shows all its tabs without scroll arrows.
    void pagesFitTheWidth() {
        QFETCH(int, points);
        const QFont usual = QApplication::font();
        QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), points));
        const auto restore = qScopeGuard([&] { QApplication::setFont(usual); });
        ConnectedFixture f({}, 0);
        MainWindow &w = *f.window;
        w.resize(1024, 640);
        QCoreApplication::processEvents();
        const auto all_tabs_shown = [](QTabBar *bar) {
            return bar->tabRect(bar->count() - 1).right() < bar->width() &&
                   bar->tabRect(0).left() >= 0;
        };
        QVERIFY(all_tabs_shown(w.notebook->tabBar()));
        for (int i = 0; i < w.notebook->count(); ++i) {
            f.select_tab(i);
            auto *scroll = qobject_cast<QScrollArea *>(w.notebook->widget(i));
            const QString page = w.notebook->tabText(i);
            const auto why = [&] {
                return page + QStringLiteral(": %1 px in %2")
                                  .arg(scroll->widget()->minimumSizeHint().width())
                                  .arg(scroll->viewport()->width());
            };
            // What the page's layout needs, not the scroll bar, which
            // follows a rebuilt page only a few events later.
            QVERIFY2(scroll->widget()->minimumSizeHint().width() <= scroll->viewport()->width(),
                     qPrintable(why()));
            for (QTabBar *bar : scroll->widget()->findChildren<QTabBar *>())
                if (bar->isVisible())
                    QVERIFY2(all_tabs_shown(bar), qPrintable(page + u'/' + bar->tabText(0)));
        }
    }

    // The trend, the tables and the traffic log take the room a large
    // window gives.
    void viewsGrowWithTheWindow() {
        GuiFixture f;
        MainWindow &w = *f.window;
        w.resize(1920, 1080);
        const auto width_on = [&](int tab, QWidget *view) {
            f.select_tab(tab);
            return view->width();
        };
        QVERIFY(width_on(4, w.measure_tab->trend) > 1600);
        QVERIFY(width_on(10, w.configuration_tab->table) > 1600);
        f.select_tab(3);
        QVERIFY(w.archives_tab->panel().table);
        QVERIFY(w.archives_tab->panel().table->width() > 1600);
        w.traffic_window->show();
        w.traffic_window->resize(1800, 1000);
        QCoreApplication::processEvents();
        QVERIFY(w.traffic_window->view->width() > 1600);
        QVERIFY(w.traffic_window->view->height() > 700);
    }

    void startSize_data() {
        QTest::addColumn<QSize>("wanted");
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QSize>("opens");
        QTest::newRow("large screen") << QSize() << QRect(0, 0, 1920, 1040) << QSize(1250, 760);
        QTest::newRow("laptop with a panel")
            << QSize() << QRect(0, 0, 1366, 736) << QSize(1250, 736);
        QTest::newRow("125 % scaling") << QSize() << QRect(0, 0, 1093, 582) << QSize(1093, 582);
        QTest::newRow("remembered, fits")
            << QSize(1600, 900) << QRect(0, 0, 1920, 1040) << QSize(1600, 900);
        QTest::newRow("remembered on a larger screen")
            << QSize(2500, 1400) << QRect(0, 0, 1920, 1040) << QSize(1920, 1040);
    }
    void startSize() {
        QFETCH(QSize, wanted);
        QFETCH(QRect, available);
        QFETCH(QSize, opens);
        QCOMPARE(window_place::fitted(wanted, available), opens);
    }

    // The size comes back with the place; one larger than the screen is
    // fitted to it.
    void sizeRemembered() {
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        const QSize small = QSize(700, 500).boundedTo(screen.size() - QSize(10, 10));
        // The window's frame is inside the screen too.
        const auto frame = [](const QWidget *w) { return w->frameGeometry().size() - w->size(); };
        {
            GuiFixture f;
            QTRY_COMPARE(f.window->size(),
                         QSize(1250, 760).boundedTo(screen.size() - frame(f.window.get())));
            f.window->resize(small);
        }
        {
            GuiFixture f;
            QCOMPARE(f.window->size(), small);
        }
        remembered::set(QStringLiteral("window/width"), screen.width() + 900);
        remembered::set(QStringLiteral("window/height"), screen.height() + 700);
        GuiFixture f;
        QTRY_COMPARE(f.window->size(), screen.size() - frame(f.window.get()));
    }

    // F5 presses the page's read button, Ctrl+S its save button; Enter in a
    // field writes nothing.
    void keyboard() {
        ConnectedFixture f({}, 7);
        MainWindow &w = *f.window;
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        // The reads of the tab's entry over, the page's read button free.
        QTRY_VERIFY_WITH_TIMEOUT(keys::read_button(w.notebook->currentWidget()), 10000);
        f.sim->clear_log();
        QTest::keyClick(&w, Qt::Key_F5);
        QTRY_VERIFY_WITH_TIMEOUT(!f.sim->log().empty(), 10000);
        for (const sim::Request &r : f.sim->log()) QVERIFY(r.function == 3 || r.function == 4);

        QStringList asked;
        dialogs::set_save_answerer([&asked](const QString &suffix, const QStringList &) {
            asked << suffix;
            return QString();
        });
        f.select_tab(4);
        QTest::keyClick(&w, Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(asked, QStringList{".png"});
        dialogs::set_save_answerer({});

        f.select_tab(7);
        QTRY_VERIFY_WITH_TIMEOUT(keys::read_button(w.notebook->currentWidget()), 10000);
        f.sim->clear_log();
        w.activateWindow();
        QList<QLineEdit *> fields;
        for (QLineEdit *e : w.notebook->currentWidget()->findChildren<QLineEdit *>())
            if (e->isVisible() && e->isEnabled() && !e->isReadOnly()) fields << e;
        QVERIFY(!fields.isEmpty());
        for (QLineEdit *e : fields) {
            e->setFocus();
            e->setText(QStringLiteral("1.5"));
            QTest::keyClick(e, Qt::Key_Return);
            QTest::keyClick(e, Qt::Key_Enter);
        }
        QCoreApplication::processEvents();
        for (const sim::Request &r : f.sim->log())
            QVERIFY2(r.function == 3 || r.function == 4, qPrintable(QString::number(r.address)));
    }

    void mnemonicsDoNotClash_data() {
        QTest::addColumn<bool>("connected");
        QTest::newRow("no link") << false;
        QTest::newRow("link open") << true;
    }
    // No two visible buttons of a page, each notebook of it turned to each
    // of its pages, or of the bar above it share a mnemonic (Qt would only
    // move the focus between them), and every button has one while its
    // letters last.
    void mnemonicsDoNotClash() {
        QFETCH(bool, connected);
        std::unique_ptr<GuiFixture> f = connected
                                            ? std::make_unique<ConnectedFixture>(sim::Options{}, 0)
                                            : std::make_unique<GuiFixture>();
        MainWindow &w = *f->window;
        QCOMPARE(w.traffic_button->text(), QStringLiteral("&Журнал обмена"));
        QCOMPARE(w.measure_tab->start_read->text(), QStringLiteral("&Старт чтения"));
        QStringList clashes;
        const auto problems = [&](const QString &where) {
            QStringList found;
            QMap<QChar, QString> taken;
            QList<QPushButton *> without;
            for (QPushButton *b : w.findChildren<QPushButton *>()) {
                if (!b->isVisible() || plain(b).isEmpty()) continue;
                const QChar key = mnemonic(b->text());
                if (key.isNull()) {
                    without << b;
                    continue;
                }
                if (taken.contains(key))
                    found << where + QStringLiteral(": ") + taken[key] + QStringLiteral(" / ") +
                                 plain(b);
                taken[key] = plain(b);
            }
            // A button goes without only when every letter of it is taken
            // (seven "Ввод" cannot have seven of their three letters).
            for (QPushButton *b : without)
                for (const QChar c : plain(b))
                    if (c.isLetterOrNumber() && !taken.contains(c.toLower())) {
                        found << where + QStringLiteral(": no mnemonic on ") + plain(b);
                        break;
                    }
            return found;
        };
        // A page may rebuild a panel when its reads come back: the letters
        // follow once it shows.
        const auto check = [&](const QString &where) {
            QStringList found;
            if (!QTest::qWaitFor([&] { return (found = problems(where)).isEmpty(); }, 3000))
                clashes << found;
        };
        for (int i = 0; i < w.notebook->count(); ++i) {
            f->select_tab(i);
            walk(w.notebook->widget(i), w.notebook->tabText(i), check);
        }
        QVERIFY2(clashes.isEmpty(), qPrintable(clashes.join(u'\n')));
        // Those that had none.
        f->select_tab(10);
        settle();
        for (QPushButton *b :
             {w.open_close_channel, w.help_button, w.configuration_tab->report_button,
              w.configuration_tab->compare_device_button, w.configuration_tab->compare_file_button})
            QVERIFY2(!mnemonic(b->text()).isNull(), qPrintable(b->text()));
        f->select_tab(4);
        settle();
        QVERIFY2(!mnemonic(w.measure_tab->trend->save->text()).isNull(),
                 qPrintable(w.measure_tab->trend->save->text()));
    }

    // F1 and "Справка" open the guide the build tree holds, through the
    // desktop, whichever widget has the focus.
    void helpOpensTheGuide() {
        GuiFixture f;
        MainWindow &w = *f.window;
        QList<QUrl> opened;
        dialogs::set_url_opener([&opened](const QUrl &url) {
            opened << url;
            return true;
        });
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        f.tab()->adress_device->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);
        w.guide_action->trigger();
        dialogs::set_url_opener({});
        const QUrl guide =
            QUrl::fromLocalFile(QDir::currentPath() + QStringLiteral("/doc/guide.html"));
        QCOMPARE(opened, (QList<QUrl>{guide, guide}));
        QVERIFY(QFileInfo(guide.toLocalFile()).isFile());
        QCOMPARE(dialogs::take_shown().size(), size_t(0));
        // The menu offers both.
        QStringList items;
        for (QAction *a : w.help_button->menu()->actions()) items << a->text().remove(u'&');
        QCOMPARE(items, (QStringList{"Руководство пользователя", "О программе"}));
        QCOMPARE(w.guide_action->shortcut(), QKeySequence(Qt::Key_F1));
    }

    void aboutBox() {
        GuiFixture f;
        std::string path, why;
        QVERIFY2(library_path::load({}, path, why), why.c_str());
        f.window->about_action->trigger();
        const auto shown = dialogs::take_shown();
        QCOMPARE(shown.size(), size_t(1));
        QCOMPARE(shown[0].title, QStringLiteral("О программе"));
        const QString text = shown[0].text;
        QVERIFY2(text.contains(QStringLiteral("Версия " FLOW_VERSION)), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("GPL")));
        QVERIFY(text.contains(QStringLiteral("Qt ") + QString::fromLatin1(qVersion())));
        QVERIFY(text.contains(QRegularExpression(QStringLiteral("libmodbus \\d+\\.\\d+\\.\\d+"))));
        QVERIFY(text.contains(QDir::currentPath() + QStringLiteral("/c_files/main.so")));
    }

    void commandLineFillsFields_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("fields");  // address|port|speed
        QTest::newRow("all three")
            << QStringList{"--port", "/dev/ttyUSB3", "--address", "17", "--speed", "57600"} << true
            << "17|/dev/ttyUSB3|57600";
        QTest::newRow("speed only") << QStringList{"--speed=9600"} << true << "1||9600";
        QTest::newRow("speed not offered") << QStringList{"--speed", "12345"} << false << "";
    }
    void commandLineFillsFields() {
        QFETCH(QStringList, arguments);
        QFETCH(bool, accepted);
        QFETCH(QString, fields);
        GuiFixture f;
        Tab11 *t = f.tab();
        t->COM_port_choice->setEditText({});
        const about::Command c = about::parse(QStringList{"flowmon"} + arguments);
        QVERIFY(!c.done);
        QCOMPARE(about::fill(c, t), accepted);
        if (!accepted) return;
        QCOMPARE(QStringList({t->adress_device->text(), t->COM_port_choice->currentText(),
                              t->rate_choice->currentText()})
                     .join(u'|'),
                 fields);
    }

    void commandLineChoosesAGateway_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("fields");  // kind|host|tcp port|connect wait
        QTest::newRow("modbus tcp")
            << QStringList{"--line",     "modbus-tcp", "--host",         "gw.plant",
                           "--tcp-port", "5020",       "--connect-wait", "0.5"}
            << true << "Modbus TCP (шлюз)|gw.plant|5020|0.5";
        QTest::newRow("rtu over tcp")
            << QStringList{"--line=rtu-tcp"} << true << "TCP: RTU поверх TCP||502|3";
        QTest::newRow("kind not offered") << QStringList{"--line", "udp"} << false << "";
    }
    void commandLineChoosesAGateway() {
        QFETCH(QStringList, arguments);
        QFETCH(bool, accepted);
        QFETCH(QString, fields);
        GuiFixture f;
        LineChoice *line = f.tab()->line;
        line->host->clear();
        line->tcp_port->setText(QStringLiteral("502"));
        line->connect_wait->setText(QStringLiteral("3"));
        const about::Command c = about::parse(QStringList{"flowmon"} + arguments);
        QVERIFY(!c.done);
        QCOMPARE(about::fill(c, f.tab()), accepted);
        if (!accepted) return;
        QCOMPARE(QStringList({line->kind_box->currentText(), line->host->text(),
                              line->tcp_port->text(), line->connect_wait->text()})
                     .join(u'|'),
                 fields);
    }

    // A day picked in the calendar beside "От" replaces the date of the
    // text and keeps its time; the calendar opens on the text's date.
    void calendarBesideTheDates() {
        GuiFixture f;
        f.select_tab(3);
        QLineEdit *from = f.window->archives_tab->panel().from;
        QVERIFY(from);
        from->setText(QStringLiteral("15/03/99 13:45:10"));
        auto *button = from->parentWidget()->findChild<QToolButton *>();
        QVERIFY(button && button->menu());
        auto *calendar = button->menu()->findChild<QCalendarWidget *>();
        QVERIFY(calendar);
        emit button->menu()->aboutToShow();
        QCOMPARE(calendar->selectedDate(), QDate(1999, 3, 15));
        emit calendar->clicked(QDate(2023, 2, 1));
        QCOMPARE(from->text(), QStringLiteral("01/02/23 13:45:10"));
        from->setText(QStringLiteral("абв"));
        emit calendar->clicked(QDate(2024, 12, 31));
        QCOMPARE(from->text(), QStringLiteral("31/12/24 00:00:00"));
    }

    void decimalCommaIsExplained_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("explained");
        QTest::newRow("0,6") << "0,6" << true;
        QTest::newRow("-12,25") << "-12,25" << true;
        QTest::newRow("letters") << "abc" << false;
        QTest::newRow("two commas") << "1,2,3" << false;
        QTest::newRow("empty") << "" << false;
    }
    void decimalCommaIsExplained() {
        QFETCH(QString, typed);
        QFETCH(bool, explained);
        const QString text = msg::bad_field(QStringLiteral("Вязкость, сСт"), typed);
        QVERIFY(text.startsWith(QStringLiteral("Неверное значение в поле \"Вязкость, сСт\".")));
        QCOMPARE(text.contains(QStringLiteral("Десятичный разделитель — точка")), explained);
        if (explained)
            QVERIFY(text.contains(QString(typed).replace(u',', u'.') + QStringLiteral(", а не ") +
                                  typed));
    }
};

QTEST_MAIN(TestWindow)
#include "tst_window.moc"
