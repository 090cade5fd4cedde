// Titles and texts of the messages the settings tabs show.
#pragma once

#include <QString>

namespace msg {

inline const QString error_title = QStringLiteral("Ошибка");
inline const QString write_error_title = QStringLiteral("Ошибка записи");
inline const QString written = QStringLiteral("Записано");

// A field whose text cannot go to its register: nothing has been sent.
inline QString bad_field(const QString &label) {
    return QStringLiteral("Неверное значение в поле \"%1\".\nНичего не записано.").arg(label);
}

// The write of `label` failed after all attempts; `before` fields went out
// ahead of it.
inline QString write_failed(const QString &label, int before) {
    const QString head = QStringLiteral("Прибор не принял значение поля \"%1\".").arg(label);
    if (before == 0) return head + QStringLiteral("\nНичего не записано.");
    return head + QStringLiteral("\nПоля перед ним записаны, следующие не отправлены.");
}

}  // namespace msg
