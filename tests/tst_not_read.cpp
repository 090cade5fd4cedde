// Nothing on screen passes for a reading that was not read under the
// current connect: start texts, lamps and an earlier connect's values are
// grey with the tip "не считано" until read; a read shows them plainly.
#include <QFormLayout>
#include <QGridLayout>
#include <QSignalSpy>
#include <QTabWidget>

#include "engine/lamp_canvas.h"
#include "gui_fixture.h"
#include "tabs/measure/measure.h"
#include "tabs/periphery/periphery.h"
#include "tabs/status/status.h"
#include "tabs/system_settings/system_settings.h"

namespace {

// Text of unread fields and the fill of unread lamps are two different greys, so they are checked
// against separate constants.
const QColor grey(0x80, 0x80, 0x80);
const QColor lamp_grey(0xBE, 0xBE, 0xBE);
const QColor green(0x00, 0xFF, 0x00);

// "не считано" and grey, "" and the usual colour, or what else it shows.
QString look(const QWidget *w) {
    // A missing widget yields a text that is neither the plain nor the unread look, so it fails
    // both comparisons.
    if (!w) return QStringLiteral("<none>");
    // Both colour roles must be grey, since labels draw with WindowText and entry fields with
    // Text.
    const bool greyed = w->palette().color(QPalette::WindowText) == grey &&
                        w->palette().color(QPalette::Text) == grey;
    // Plain means no tip and no grey. Half-marked widgets get a text of their own: a tip in the
    // usual colour gives "не считано (цветной)", which matches neither expectation.
    if (w->toolTip().isEmpty() && !greyed) return QString();
    return w->toolTip() + (greyed ? QStringLiteral(" (серый)") : QStringLiteral(" (цветной)"));
}
const QString unread = QStringLiteral("не считано (серый)");

// The field beside the label `text` in a form or grid under `page`.
QWidget *beside(QWidget *page, const QString &text) {
    // The search covers all descendants, and hidden labels are skipped, so a label of the same
    // text on a covered page is not taken. A label with no neighbour does not end the search; the
    // next match is tried.
    for (QLabel *l : page->findChildren<QLabel *>()) {
        if (l->text() != text || !l->isVisible()) continue;
        QWidget *holder = l->parentWidget();
        if (auto *form = qobject_cast<QFormLayout *>(holder->layout())) {
            int row = -1;
            QFormLayout::ItemRole role;
            // The row stays -1 when the label is not part of this form, and the lookup below is
            // then skipped.
            form->getWidgetPosition(l, &row, &role);
            if (QLayoutItem *item = row < 0 ? nullptr : form->itemAt(row, QFormLayout::FieldRole))
                return item->widget();
        }
        if (auto *grid = qobject_cast<QGridLayout *>(holder->layout())) {
            int row, column, rs, cs;
            grid->getItemPosition(grid->indexOf(l), &row, &column, &rs, &cs);
            if (QLayoutItem *item = grid->itemAtPosition(row, column + 1)) return item->widget();
        }
    }
    return nullptr;
}

// Rows 1 to 10 are values and row 11 is the lamp; the column is the channel number. Null means
// that the channel is not shown.
QWidget *measure_cell(Tab5 *t, int row, int channel) {
    auto *g = static_cast<QGridLayout *>(t->grid->layout());
    QLayoutItem *item = g->itemAtPosition(row, channel);
    return item ? item->widget() : nullptr;
}

// Presses the connection button and then connects again from the tab; if the first step fails, the
// second is not tried and the result is false.
bool reconnect(GuiFixture &f) {
    return f.click_link(f.tab()->chanel_connection) && f.connect_from_tab();
}

}  // namespace

class TestNotRead : public QObject {
    Q_OBJECT
private slots:
    // The measurement cells and lamps: grey with no link, grey after the
    // connect, plain once polled, grey again after a new connect.
    void measurements() {
        GuiFixture f;
        f.select_tab(4);
        Tab5 *t = f.window->measure_tab;
        const auto lamp = [&](int c) { return dynamic_cast<LampCanvas *>(measure_cell(t, 11, c)); };
        // Every cell and lamp of the shown channels.
        const auto all = [&](const QString &want) {
            // Collects mismatches as "channel/row: look", so a failed comparison against the empty
            // list names each wrong cell at once.
            QStringList wrong;
            int cells = 0;
            for (int c = 1; c <= 4; ++c)
                for (int r = 1; r <= 11; ++r)
                    if (measure_cell(t, r, c) && (++cells, look(measure_cell(t, r, c)) != want))
                        wrong << QStringLiteral("%1/%2: %3")
                                     .arg(c)
                                     .arg(r)
                                     .arg(look(measure_cell(t, r, c)));
            // Positions without a widget are passed over, so an empty grid would otherwise count
            // as correct.
            if (cells == 0) wrong << QStringLiteral("no cells");
            return wrong;
        };
        QCOMPARE(all(unread), QStringList{});
        QVERIFY(lamp(1));
        QCOMPARE(lamp(1)->circles()[0].fill, lamp_grey);

        QVERIFY(f.connect_from_tab());
        f.select_tab(0);  // the tabs take the channel count at a change
        f.select_tab(4);
        QCOMPARE(all(unread), QStringList{});
        QVERIFY(lamp(4));
        QCOMPARE(lamp(2)->circles()[0].fill, lamp_grey);
        QSignalSpy shown(t, &Tab5::values_shown);
        t->startread();
        // The spy counts signals of all channels: eight are two rounds of four, enough for each
        // channel to have been shown.
        QTRY_VERIFY_WITH_TIMEOUT(shown.count() >= 8, 20000);
        t->stopread();
        QTRY_VERIFY_WITH_TIMEOUT(idle(t), 10000);
        QCOMPARE(all(QString()), QStringList{});
        QCOMPARE(lamp(1)->circles()[0].fill, green);

        // No tab is changed after this, so the open grid itself must turn grey when the link is
        // made anew.
        QVERIFY(reconnect(f));
        QCOMPARE(all(unread), QStringList{});
        QCOMPARE(lamp(3)->circles()[0].fill, lamp_grey);
    }

    // The status lamps say "не считано" until a pass has coloured them.
    void statusLamps() {
        ConnectedFixture f({}, 5);
        Tab6 *t = f.window->status_tab;
        QCOMPARE(look(t->canvas), unread);
        // The spy has to exist before polling starts, or the first signal could be missed.
        QSignalSpy shown(t, &Tab6::lamps_shown);
        t->startstateread();
        QVERIFY(shown.wait(10000));
        t->stopstateread();
        QTRY_VERIFY_WITH_TIMEOUT(idle(t), 10000);
        QCOMPARE(look(t->canvas), QString());
        QVERIFY(reconnect(f));
        QCOMPARE(look(t->canvas), unread);
    }

    // Settings fields of the forms, one piece of code for all tabs.
    void formFields_data() {
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("label");
        // The text the field shows before any read; it must remain visible and merely be greyed.
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("button");
        QTest::newRow("periphery: temperature") << 1 << "Температура, С°"
                                                << "0,00"
                                                << "Прочитать";
        QTest::newRow("periphery: thermometer state") << 1 << "Состояние"
                                                      << "OK"
                                                      << "Прочитать";
        QTest::newRow("periphery: output type") << 1 << "Тип"
                                                << "Отключен"
                                                << "Прочитать";
        QTest::newRow("settings: work mode") << 9 << "Режим работы"
                                             << "РАБОТА"
                                             << "readparameters";
        QTest::newRow("settings: speed") << 9 << "Скорость, бод"
                                         << "19200"
                                         << "readsettings";
    }
    void formFields() {
        QFETCH(int, tab);
        QFETCH(QString, label);
        QFETCH(QString, start);
        QFETCH(QString, button);
        GuiFixture f;
        f.select_tab(tab);
        QWidget *page = f.window->notebook->widget(tab);
        QWidget *field = beside(page, label);
        QVERIFY(field);
        // Fields may be labels, combo boxes or line edits; another kind gives "<?>" and fails the
        // comparison.
        const auto shown = [](QWidget *w) {
            if (auto *l = qobject_cast<QLabel *>(w)) return l->text();
            if (auto *c = qobject_cast<QComboBox *>(w)) return c->currentText();
            if (auto *e = qobject_cast<QLineEdit *>(w)) return e->text();
            return QStringLiteral("<?>");
        };
        QCOMPARE(shown(field), start);  // the start text stays where it stood
        QCOMPARE(look(field), unread);
        QVERIFY(f.connect_from_tab());
        f.select_tab(tab);
        // The field is looked up again because connecting may have replaced the widgets of the
        // page.
        field = beside(page, label);
        QCOMPARE(look(field), unread);
        // The button of that name nearest to the field.
        QPushButton *b = nullptr;
        // Several buttons can share a name, such as the read buttons of the periphery page. A
        // button counts when its parent, or in the second round its grandparent, holds this very
        // field beside the label; the nearer level wins.
        for (int up = 1; up <= 2 && !b; ++up) {
            for (auto *candidate : page->findChildren<QPushButton *>()) {
                if (!candidate->isVisible() || (candidate->objectName() != button &&
                                                QString(candidate->text()).remove(u'&') != button))
                    continue;
                QWidget *around = candidate->parentWidget();
                if (up == 2) around = around->parentWidget();
                if (beside(around, label) == field) b = candidate;
            }
        }
        QVERIFY(b);
        // click() does nothing on a disabled button, so the test waits until it can be pressed.
        QTRY_VERIFY_WITH_TIMEOUT(b->isEnabled(), 10000);
        b->click();
        // The lookup is repeated at each attempt, so a field replaced by the read is still found.
        QTRY_COMPARE_WITH_TIMEOUT(look(beside(page, label)), QString(), 10000);
        QVERIFY(reconnect(f));
        f.select_tab(tab);
        QCOMPARE(look(beside(page, label)), unread);
    }

    // A failed read shows "error" as before, not as a start text.
    void failedReadShowsError() {
        ConnectedFixture f({}, 1);
        // Injected after the fixture has connected, so the fault meets the read and not the
        // connection.
        f.sim->inject(sim::Fault::Exception, -1);
        QWidget *page = f.window->notebook->widget(1);
        QPushButton *read = nullptr;
        // Takes the read button whose own parent also holds the temperature label, as other groups
        // on the page may have a button of the same text.
        for (auto *b : page->findChildren<QPushButton *>())
            if (b->isVisible() && QString(b->text()).remove(u'&') == QStringLiteral("Прочитать") &&
                beside(b->parentWidget(), QStringLiteral("Температура, С°")))
                read = b;
        QVERIFY(read);
        read->click();
        QTRY_COMPARE_WITH_TIMEOUT(
            qobject_cast<QLabel *>(beside(page, QStringLiteral("Температура, С°")))->text(),
            QStringLiteral("error"), 10000);
        // An error is an outcome under the present connect, so it is shown without grey and
        // without the tip.
        QCOMPARE(look(beside(page, QStringLiteral("Температура, С°"))), QString());
    }
};

QTEST_MAIN(TestNotRead)
#include "tst_not_read.moc"
