// The simulator's request log as short texts, and the widgets of a tab by
// object name, for the settings tab tests.
#pragma once

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <QTest>

#include "simulator.h"

// One text per request: "r400001" for a read, "400001=17" for a one-register
// write, "432769=7FFF:FFFF" for a multi-register write (hex words).
inline QStringList requests_of(const sim::Simulator &s) {
    QStringList out;
    for (const auto &r : s.log()) {
        if (r.function == 3 || r.function == 4) {
            out << QStringLiteral("r%1").arg(r.address);
        } else if (r.function == 6) {
            out << QStringLiteral("%1=%2").arg(r.address).arg(r.values.at(0));
        } else if (r.function == 16) {
            QStringList words;
            for (uint16_t v : r.values)
                words << QStringLiteral("%1").arg(v, 4, 16, QChar(u'0')).toUpper();
            out << QStringLiteral("%1=%2").arg(r.address).arg(words.join(u':'));
        }
    }
    return out;
}

inline QStringList writes_in(const sim::Simulator &s) {
    QStringList out;
    for (const QString &r : requests_of(s))
        if (!r.startsWith(u'r')) out << r;
    return out;
}

template <typename W = QWidget>
W *named(QWidget *root, const char *name) {
    auto *w = root->findChild<W *>(QString::fromLatin1(name));
    if (!w) qFatal("no widget %s", name);
    return w;
}

// Types into a line edit as the user would.
inline void type_into(QLineEdit *e, const QString &text) {
    e->selectAll();
    if (text.isEmpty())
        QTest::keyClick(e, Qt::Key_Backspace);
    else
        QTest::keyClicks(e, text);
}

// Picks `text` in a read-only combo box as the user would.
inline bool pick(QComboBox *c, const QString &text) {
    const int i = c->findText(text);
    if (i < 0) return false;
    c->setCurrentIndex(i);
    emit c->activated(i);
    return true;
}
