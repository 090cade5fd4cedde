#include "app/keys.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QPushButton>
#include <QShortcut>
#include <QTabWidget>

namespace keys {

namespace {

// Main buttons and their mnemonics; no two on one page share a letter.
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
    {"О программе", "О про&грамме"},
};

// In order of preference.
const QStringList read_texts = {QStringLiteral("Прочитать"), QStringLiteral("Прочитать параметры"),
                                QStringLiteral("Считать всё"), QStringLiteral("Чтение"),
                                QStringLiteral("Старт чтения")};
const QStringList save_texts = {QStringLiteral("Сохранить…"), QStringLiteral("Сохранить архив"),
                                QStringLiteral("Сохранить PNG")};

// Panels are built and rebuilt as pages are used: every button is given its
// mnemonic when it is first polished.
void mark(QPushButton *button) {
    for (const auto &[plain, marked] : mnemonics)
        if (button->text() == QString::fromUtf8(plain)) button->setText(QString::fromUtf8(marked));
}

class MnemonicFilter : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() != QEvent::Polish) return false;
        if (auto *button = qobject_cast<QPushButton *>(watched)) mark(button);
        return false;
    }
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
    qApp->installEventFilter(new MnemonicFilter(window));
    // Those measured (and so polished) while the window was being built.
    for (QPushButton *b : window->findChildren<QPushButton *>()) mark(b);
    auto *read = new QShortcut(QKeySequence(Qt::Key_F5), window);
    QObject::connect(read, &QShortcut::activated, window,
                     [notebook] { press(read_button(notebook->currentWidget())); });
    auto *save = new QShortcut(QKeySequence::Save, window);
    QObject::connect(save, &QShortcut::activated, window,
                     [notebook] { press(save_button(notebook->currentWidget())); });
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
