// Every save of the window: the dialog offers a name made of what is saved,
// the instrument and the date, filters in Russian, and a saved file is
// confirmed once, quietly, in the status line with its path.
#include <QDate>
#include <QFileInfo>
#include <QTemporaryDir>

#include "gui_fixture.h"
#include "tabs/archives/archive_panels.h"
#include "tabs/archives/archives.h"
#include "tabs/configuration/configuration.h"
#include "tabs/measure/flow_trend.h"
#include "tabs/measure/measure.h"

namespace {

// Checks the offered file names in two ways. The naming function is called directly with a fixed
// date, then each kind of save is run by pressing its real button in a connected window. There a
// data row gives the tab and a Save value, which selects the button; an answerer stands in for the
// dialog, records the offer and returns a path in a temporary folder. The status line is awaited
// before the offer and the written file are examined. Each row runs between init and cleanup,
// which make and drop its own settings object.
enum class Save { Configuration, Report, Trend, Archive };

}  // namespace

// Lets QTest carry Save in a data column and QFETCH take it out again; the macro has to stand
// outside the unnamed namespace.
Q_DECLARE_METATYPE(Save)

class TestSaves : public QObject {
    Q_OBJECT
    std::unique_ptr<OwnSettings> settings;

private slots:
    void init() { settings = std::make_unique<OwnSettings>(); }
    // Runs even when a check has failed and returned early from the test, so the settings object
    // never lives on into the next row.
    void cleanup() { settings.reset(); }

    // The rows fix the joining rules: the first part is lowercased ("Часовой" gives "часовой")
    // while the instrument keeps its capitals and its dot. A run of unsuitable characters becomes
    // one hyphen, and none is left at the ends: " A/B: "x" <y>*? " gives "A-B-x-y". An empty or
    // blank instrument adds no second hyphen.
    void suggestedName_data() {
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("instrument");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QString>("name");
        QTest::newRow("archive") << "архив Часовой"
                                 << ""
                                 << ".csv"
                                 << "архив-часовой-2026-12-18.csv";
        QTest::newRow("with the instrument") << "конфигурация"
                                             << "ДИС-7xxK зав.12345"
                                             << ".json"
                                             << "конфигурация-ДИС-7xxK-зав.12345-2026-12-18.json";
        // No folder, no device name, no quoting in a shell.
        QTest::newRow("unsafe characters") << "отчёт"
                                           << " A/B: \"x\" <y>*? "
                                           << ".pdf"
                                           << "отчёт-A-B-x-y-2026-12-18.pdf";
        QTest::newRow("blank instrument") << "тренд расхода"
                                          << "  "
                                          << ".png"
                                          << "тренд-расхода-2026-12-18.png";
    }
    void suggestedName() {
        QFETCH(QString, what);
        QFETCH(QString, instrument);
        QFETCH(QString, suffix);
        QFETCH(QString, name);
        QCOMPARE(dialogs::suggested_name(what, instrument, suffix, QDate(2026, 12, 18)), name);
    }

    void offeredAndConfirmed_data() {
        QTest::addColumn<int>("tab");
        QTest::addColumn<Save>("save");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QStringList>("filters");
        QTest::addColumn<QString>("name");  // %1: today
        QTest::newRow("configuration")
            << 10 << Save::Configuration << ".json"
            << QStringList{"Файлы конфигурации (*.json)", "Все файлы (*)"}
            << "конфигурация-ДИС-7xxK-зав.12345-%1.json";
        QTest::newRow("report") << 10 << Save::Report << ".pdf"
                                << QStringList{"Документ PDF (*.pdf)"}
                                << "отчёт-конфигурации-ДИС-7xxK-зав.12345-%1.pdf";
        // Unlike the other three, the trend's name carries no instrument, though one is connected.
        QTest::newRow("trend") << 4 << Save::Trend << ".png"
                               << QStringList{"Изображение PNG (*.png)"} << "тренд-расхода-%1.png";
        QTest::newRow("archive") << 3 << Save::Archive << ".csv"
                                 << QStringList{"Файлы CSV (*.csv)", "Все файлы (*)"}
                                 << "архив-часовой-ДИС-7xxK-зав.12345-%1.csv";
    }
    void offeredAndConfirmed() {
        QFETCH(int, tab);
        QFETCH(Save, save);
        QFETCH(QString, suffix);
        QFETCH(QStringList, filters);
        QFETCH(QString, name);
        ConnectedFixture f({}, tab);
        MainWindow &w = *f.window;
        TabConfiguration *configuration = w.configuration_tab;
        // These two saves need a configuration read from the instrument first. Both conditions are
        // awaited, since being idle alone does not show that a read gave a result.
        if (save == Save::Configuration || save == Save::Report) {
            configuration->read_button->click();
            QTRY_VERIFY_WITH_TIMEOUT(!configuration->busy() && configuration->last_read(), 120000);
        }
        QTemporaryDir dir;
        QList<dialogs::SaveOffer> offers;
        // The name offered, in a folder of the test's own.
        dialogs::set_save_offer_answerer([&](const dialogs::SaveOffer &offer) {
            offers << offer;
            return dir.filePath(offer.name);
        });
        // Empties the list of boxes shown so far, so that the count at the end covers this save
        // alone.
        dialogs::take_shown();
        // The last branch takes whatever is left, so a new Save value without its own branch would
        // press the archive button.
        QPushButton *button = save == Save::Configuration ? configuration->save_button
                              : save == Save::Report      ? configuration->report_button
                              : save == Save::Trend       ? w.measure_tab->trend->save
                                                          : w.archives_tab->panel().save;
        QVERIFY(button && button->isVisible());
        button->click();
        const QString path = dir.filePath(name.arg(QDate::currentDate().toString(Qt::ISODate)));
        QTRY_COMPARE_WITH_TIMEOUT(w.status_note->text(), QStringLiteral("Сохранено: ") + path,
                                  20000);
        dialogs::set_save_offer_answerer({});
        QCOMPARE(offers.size(), 1);
        QCOMPARE(offers[0].suffix, suffix);
        QCOMPARE(offers[0].filters, filters);
        QCOMPARE(dir.filePath(offers[0].name), path);
        // The size is 0 for a missing file too, so this proves both that it exists and that it has
        // content.
        QVERIFY(QFileInfo(path).size() > 0);
        // Quietly: no box beside the note.
        QCOMPARE(dialogs::take_shown().size(), size_t(0));
    }
};

QTEST_MAIN(TestSaves)
#include "tst_saves.moc"
