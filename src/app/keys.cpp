#include "app/keys.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QShortcut>
#include <QTabWidget>
#include <QTimer>
#include <utility>

namespace keys {

namespace {

// The letters main buttons have wherever they are free.
constexpr std::pair<const char *, const char *> mnemonics[] = {
    {"Старт чтения", "&Старт чтения"},
    {"Стоп чтения", "С&топ чтения"},
    {"Прочитать", "&Прочитать"},
    {"Прочитать параметры", "Прочитать пара&метры"},
    {"Записать", "&Записать"},
    {"Получить", "По&лучить"},
    {"Считать всё", "&Считать всё"},
    {"Записать в прибор", "&Записать в прибор"},
    {"Сохранить…", "Со&хранить…"},
    {"Открыть…", "&Открыть…"},
    {"Сохранить архив", "Со&хранить архив"},
    {"Найти", "&Найти"},
    {"Журнал обмена", "&Журнал обмена"},
    {"Справка", "Спр&авка"},
    {"Соединение", "Со&единение"},
    {"Разорвать", "&Разорвать"},
};

// In order of preference.
const QStringList read_texts = {QStringLiteral("Прочитать"), QStringLiteral("Прочитать параметры"),
                                QStringLiteral("Считать всё"), QStringLiteral("Чтение"),
                                QStringLiteral("Старт чтения")};
const QStringList save_texts = {QStringLiteral("Сохранить…"), QStringLiteral("Сохранить архив"),
                                QStringLiteral("Сохранить PNG")};

QString plain(const QString &text) {
    QString out = text;
    return out.remove(QRegularExpression(QStringLiteral("&(?!&)")));
}

// The mnemonic's key of `text`, lower case; null when it has none.
QChar key_of(const QString &text) {
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != u'&') continue;
        if (text[i + 1] != u'&') return text[i + 1].toLower();
        ++i;
    }
    return {};
}

QString preferred(const QString &text) {
    for (const auto &[plain_text, marked] : mnemonics)
        if (text == QString::fromUtf8(plain_text)) return QString::fromUtf8(marked);
    return {};
}

// A main button has its letter from its first polish, shown or not.
void mark(QPushButton *button) {
    if (const QString wanted = preferred(button->text()); !wanted.isEmpty())
        button->setText(wanted);
}

// `text` with the first letter not in `taken` marked, word starts first;
// the plain text when every letter is taken.
QString mark_free(const QString &text, const QSet<QChar> &taken) {
    const auto free_at = [&](qsizetype i) {
        return text[i].isLetterOrNumber() && !taken.contains(text[i].toLower());
    };
    for (qsizetype i = 0; i < text.size(); ++i)
        if ((i == 0 || !text[i - 1].isLetterOrNumber()) && free_at(i))
            return QString(text).insert(i, u'&');
    for (qsizetype i = 0; i < text.size(); ++i)
        if (free_at(i)) return QString(text).insert(i, u'&');
    return text;
}

// Gives every visible button of `window` a mnemonic no other visible one
// has: one page with the bar above it, as Qt sees the keys. The buttons
// outside `notebook` first, so the bar's letters stay; a button keeps its
// letter while it is free, so letters do not wander from page to page.
void assign(QWidget *window, QTabWidget *notebook) {
    QList<QPushButton *> bar, pages;
    for (QPushButton *b : window->findChildren<QPushButton *>()) {
        if (!b->isVisible() || b->window() != window || plain(b->text()).isEmpty()) continue;
        (notebook->isAncestorOf(b) ? pages : bar) << b;
    }
    QSet<QChar> taken;
    QList<QPushButton *> waiting;
    for (QPushButton *b : bar + pages) {
        mark(b);
        const QChar key = key_of(b->text());
        if (!key.isNull() && !taken.contains(key))
            taken.insert(key);
        else
            waiting << b;
    }
    for (QPushButton *b : waiting) {
        const QString marked = mark_free(plain(b->text()), taken);
        b->setText(marked);
        if (const QChar key = key_of(marked); !key.isNull()) taken.insert(key);
    }
}

// Panels are built and rebuilt as pages are used: each time a button shows,
// the window's letters are given out again, once the events of the moment
// have run.
class MnemonicFilter : public QObject {
public:
    MnemonicFilter(QWidget *window, QTabWidget *notebook)
        : QObject(window), window_(window), notebook_(notebook) {}
    bool eventFilter(QObject *watched, QEvent *event) override {
        const QEvent::Type type = event->type();
        if (type != QEvent::Show && type != QEvent::Polish) return false;
        auto *button = qobject_cast<QPushButton *>(watched);
        if (!button) return false;
        if (type == QEvent::Polish)
            mark(button);
        else if (button->window() == window_)
            schedule();
        return false;
    }
    void schedule() {
        if (std::exchange(pending_, true)) return;
        QTimer::singleShot(0, this, [this] {
            pending_ = false;
            assign(window_, notebook_);
        });
    }

private:
    QWidget *window_;
    QTabWidget *notebook_;
    bool pending_ = false;
};

QAbstractButton *find(QWidget *page, const QStringList &texts) {
    if (!page) return nullptr;
    const auto buttons = page->findChildren<QAbstractButton *>();
    for (const QString &text : texts)
        for (QAbstractButton *b : buttons)
            if (b->isVisible() && b->isEnabled() && QString(b->text()).remove(u'&') == text)
                return b;
    return nullptr;
}

void press(QAbstractButton *button) {
    if (button) button->click();
}

}  // namespace

QAbstractButton *read_button(QWidget *page) {
    return find(page, read_texts);
}

QAbstractButton *save_button(QWidget *page) {
    return find(page, save_texts);
}

void install(QWidget *window, QTabWidget *notebook) {
    auto *filter = new MnemonicFilter(window, notebook);
    filter->setObjectName(QStringLiteral("mnemonics"));
    qApp->installEventFilter(filter);
    // Those measured (and so polished) while the window was being built.
    for (QPushButton *b : window->findChildren<QPushButton *>()) mark(b);
    filter->schedule();
    QObject::connect(notebook, &QTabWidget::currentChanged, filter,
                     [filter] { filter->schedule(); });
    auto *read = new QShortcut(QKeySequence(Qt::Key_F5), window);
    QObject::connect(read, &QShortcut::activated, window,
                     [notebook] { press(read_button(notebook->currentWidget())); });
    auto *save = new QShortcut(QKeySequence::Save, window);
    QObject::connect(save, &QShortcut::activated, window,
                     [notebook] { press(save_button(notebook->currentWidget())); });
}

void refresh(QWidget *window) {
    if (auto *filter = static_cast<MnemonicFilter *>(
            window->findChild<QObject *>(QStringLiteral("mnemonics"), Qt::FindDirectChildrenOnly)))
        filter->schedule();
}

QString stats_tooltip() {
    return QStringLiteral(
        "С соединения или с «Сброс»:\n"
        "Запр. — запросов к прибору\n"
        "сбоев — неудачных попыток, из них:\n"
        "  нет отв. — прибор не ответил,\n"
        "  CRC — ответ с неверной контрольной суммой,\n"
        "  искл. — прибор ответил исключением,\n"
        "  отв. — неверный ответ (не тот адрес, функция или длина),\n"
        "  пр. — прочие сбои\n"
        "повт. — повторных попыток\n"
        "ср., макс. — время отклика, среднее и наибольшее\n"
        "×N — во сколько раз отклик дольше времени передачи кадров по линии "
        "при текущей скорости");
}

}  // namespace keys
