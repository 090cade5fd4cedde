// Finding and driving the fields of a settings panel by their labels, the
// simulator's registers and request log as writes and reads, and the box a
// refused or failed write shows.
#pragma once

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "engine/dialogs.h"
#include "simulator.h"

namespace probe {

// The widget beside `label` in the visible form rows under `root`; for a
// cell that holds a field and its button, the field.
inline QWidget *field(QWidget *root, const QString &label) {
    for (QFormLayout *form : root->findChildren<QFormLayout *>()) {
        QWidget *owner = form->parentWidget();
        if (!owner || !(owner == root || owner->isVisibleTo(root))) continue;
        for (int r = 0; r < form->rowCount(); ++r) {
            QLayoutItem *l = form->itemAt(r, QFormLayout::LabelRole);
            QLayoutItem *f = form->itemAt(r, QFormLayout::FieldRole);
            auto *text = l ? qobject_cast<QLabel *>(l->widget()) : nullptr;
            if (!text || text->text() != label || !f || !f->widget()) continue;
            QWidget *w = f->widget();
            if (qobject_cast<QComboBox *>(w) || qobject_cast<QLineEdit *>(w) ||
                qobject_cast<QLabel *>(w))
                return w;
            if (auto *c = w->findChild<QComboBox *>()) return c;
            if (auto *e = w->findChild<QLineEdit *>()) return e;
            if (auto *v = w->findChild<QLabel *>()) return v;
            return w;
        }
    }
    return nullptr;
}

// The button beside the field of `label`.
inline QPushButton *beside(QWidget *root, const QString &label) {
    QWidget *w = field(root, label);
    return w && w->parentWidget() ? w->parentWidget()->findChild<QPushButton *>() : nullptr;
}

inline QPushButton *button(QWidget *root, const QString &text) {
    for (QPushButton *b : root->findChildren<QPushButton *>())
        // A main button's text carries its mnemonic: "&Прочитать".
        if ((QString(b->text()).remove(u'&') == text || b->objectName() == text) &&
            b->isVisibleTo(root))
            return b;
    return nullptr;
}

// The labelled frame `title` under `root`.
inline QGroupBox *frame(QWidget *root, const QString &title) {
    for (QGroupBox *g : root->findChildren<QGroupBox *>())
        if (g->title() == title && g->isVisibleTo(root)) return g;
    return nullptr;
}

inline QString shown(QWidget *root, const QString &label) {
    QWidget *w = field(root, label);
    if (auto *e = qobject_cast<QLineEdit *>(w)) return e->text();
    if (auto *c = qobject_cast<QComboBox *>(w)) return c->currentText();
    if (auto *l = qobject_cast<QLabel *>(w)) return l->text();
    return QStringLiteral("<no field %1>").arg(label);
}

// Types into an entry or picks from a combo box as the user would.
inline void type(QWidget *root, const QString &label, const QString &text) {
    QWidget *w = field(root, label);
    QVERIFY2(w, qPrintable(label));
    if (auto *e = qobject_cast<QLineEdit *>(w)) {
        e->selectAll();
        if (text.isEmpty())
            QTest::keyClick(e, Qt::Key_Backspace);
        else
            QTest::keyClicks(e, text);
    } else if (auto *c = qobject_cast<QComboBox *>(w)) {
        if (c->isEditable()) {
            c->setEditText(text);
            return;
        }
        const int i = c->findText(text);
        QVERIFY2(i >= 0, qPrintable(text));
        c->setCurrentIndex(i);
        emit c->activated(i);
    }
}

// "label=text" pairs, in order.
inline void type_all(QWidget *root, const QStringList &pairs) {
    for (const QString &pair : pairs) {
        const auto parts = pair.split(u'=');
        type(root, parts[0], parts[1]);
    }
}

// The engineer enters again every value `root` shows, as it stands: what
// goes out afterwards is chosen, start texts included.
inline void enter_shown(QWidget *root) {
    QCoreApplication::processEvents();  // a panel rebuilt by a pick is shown
    for (auto *c : root->findChildren<QComboBox *>()) {
        if (!c->isVisible() || c->isEditable() || c->currentIndex() < 0) continue;
        emit c->activated(c->currentIndex());
    }
    for (auto *e : root->findChildren<QLineEdit *>()) {
        if (!e->isVisible() || !e->isEnabled() || e->isReadOnly()) continue;
        const QString t = e->text();
        e->selectAll();
        e->insert(t);
    }
}

// The one box shown since the last look: an error box `title` whose text
// names `field` in quotes. A caller with more to check after a failure here
// looks at QTest::currentTestFailed().
inline void one_box(const QString &title, const QString &field) {
    const auto boxes = dialogs::take_shown();
    QCOMPARE(boxes.size(), size_t(1));
    QCOMPARE(boxes[0].kind, dialogs::Kind::Error);
    QCOMPARE(boxes[0].title, title);
    QVERIFY2(boxes[0].text.contains(u'"' + field + u'"'), qPrintable(boxes[0].text));
}

// `value` into the simulator's register: a real for registers from number
// 49000 on, else one word.
inline void set_register(sim::Simulator &s, int address, double value) {
    if (address % 100000 >= 49000)
        s.set_float(address, float(value));
    else
        s.set(address, uint16_t(value));
}

// "address=value" pairs, in order.
inline void set_registers(sim::Simulator &s, const QStringList &pairs) {
    for (const QString &pair : pairs) {
        const auto parts = pair.split(u'=');
        set_register(s, parts[0].toInt(), parts[1].toDouble());
    }
}

// Writes as the instrument saw them: "address=value" for one register,
// the address alone for two.
inline QStringList writes_of(const sim::Simulator &s) {
    QStringList out;
    for (const auto &r : s.log()) {
        if (r.function == 6) out << QStringLiteral("%1=%2").arg(r.address).arg(r.values.at(0));
        if (r.function == 16) out << QString::number(r.address);
    }
    return out;
}

inline QList<int> reads_of(const sim::Simulator &s) {
    QList<int> out;
    for (const auto &r : s.log())
        if (r.function == 3 || r.function == 4) out << r.address;
    return out;
}

// Every transaction in order: "r<address>" for a read, "w<address>=<value>"
// or "w<address>" for a write.
inline QStringList line_of(const sim::Simulator &s) {
    QStringList out;
    for (const auto &r : s.log()) {
        if (r.function == 3 || r.function == 4) out << QStringLiteral("r%1").arg(r.address);
        if (r.function == 6) out << QStringLiteral("w%1=%2").arg(r.address).arg(r.values.at(0));
        if (r.function == 16) out << QStringLiteral("w%1").arg(r.address);
    }
    return out;
}

}  // namespace probe
