// The window's icon: the menu's PNGs, built into the program.
#include <QtTest>

#include "app/app_icon.h"

class TestAppIcon : public QObject {
    Q_OBJECT

private slots:
    void every_menu_size() {
        const QIcon icon = app_icon();
        for (int size : {48, 64, 128, 256}) {
            QVERIFY2(icon.availableSizes().contains(QSize(size, size)),
                     qPrintable(QString::number(size)));
            const QImage image = icon.pixmap(QSize(size, size)).toImage();
            QCOMPARE(image.size(), QSize(size, size));
            // Drawn, not a blank square: the corner is clear, the middle is not.
            QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
            QVERIFY(qAlpha(image.pixel(size / 2, size / 2)) > 0);
        }
    }
};

QTEST_MAIN(TestAppIcon)
#include "tst_app_icon.moc"
