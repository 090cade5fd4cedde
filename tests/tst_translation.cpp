// Qt's own texts in Russian: the standard buttons of the message boxes and
// the context menu of an entry, once qtbase_ru is installed at start.
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "app/qt_translation.h"

namespace {

QStringList button_texts() {
    QMessageBox box(QMessageBox::Question, QStringLiteral("Вопрос"), QStringLiteral("?"),
                    QMessageBox::Ok | QMessageBox::Cancel | QMessageBox::Yes | QMessageBox::No);
    QStringList texts;
    for (auto b : {QMessageBox::Ok, QMessageBox::Cancel, QMessageBox::Yes, QMessageBox::No})
        texts << box.button(b)->text().remove(u'&');
    return texts;
}

QStringList menu_texts() {
    QLineEdit entry(QStringLiteral("текст"));
    std::unique_ptr<QMenu> menu(entry.createStandardContextMenu());
    QStringList texts;
    for (QAction *a : menu->actions())
        if (!a->isSeparator()) texts << a->text().section(u'\t', 0, 0).remove(u'&');
    return texts;
}

}  // namespace

class TestTranslation : public QObject {
    Q_OBJECT
private slots:
    // Runs first: nothing is installed yet.
    void missingFileKeepsEnglish() {
        QTemporaryDir empty;
        QVERIFY(empty.isValid());
        QVERIFY(!install_qt_translation(*QCoreApplication::instance(), empty.path()));
        QCOMPARE(button_texts(), (QStringList{"OK", "Cancel", "Yes", "No"}));
        QVERIFY(menu_texts().contains("Copy"));
    }

    // The package qt6-translations-l10n (scripts/setup installs it).
    void russianFromQtsTranslations() {
        QVERIFY2(install_qt_translation(*QCoreApplication::instance()),
                 "qtbase_ru.qm missing: run scripts/setup");
        QCOMPARE(button_texts(), (QStringList{"OK", "Отмена", "Да", "Нет"}));
        const QStringList menu = menu_texts();
        QVERIFY2(menu.contains("Копировать") && menu.contains("Вставить"),
                 qPrintable(menu.join(", ")));
        QVERIFY(!menu.contains("Copy"));
    }
};

QTEST_MAIN(TestTranslation)
#include "tst_translation.moc"
