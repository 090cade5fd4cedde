// Titles and texts of the messages the settings tabs show.
#pragma once

#include <QString>
#include <QStringList>

#include "core/checks.h"

namespace msg {

// Titles.
inline const QString error_title = QStringLiteral("Ошибка");
inline const QString confirm_title = QStringLiteral("Подтверждение");
inline const QString warning_title = QStringLiteral("Предупреждение");
inline const QString information_title = QStringLiteral("Информация");

// Status and archives.
inline const QString data_read_failed = QStringLiteral("Ошибка чтения данных");
inline const QString archive_read_failed = QStringLiteral("Ошибка чтения архива");
inline const QString clean_question = QStringLiteral("Выполнить очистку ?");
inline const QString overwrite_question = QStringLiteral("Файл существует. Перезаписать ?");
inline const QString archive_saved = QStringLiteral("Архив сохранен");
inline const QString save_failed = QStringLiteral("Ошибка сохранения файла");
inline const QString traffic_saved = QStringLiteral("Журнал сохранен");
inline const QString trend_saved = QStringLiteral("График сохранен");
inline const QString bad_first_record = QStringLiteral("Неверно введен номер первой записи");
inline const QString bad_record_count = QStringLiteral("Неверно введено количество записей");
inline const QString bad_interval = QStringLiteral("Неверно введен интервал");
inline const QString period_not_positive = QStringLiteral("Период чтения должен быть больше нуля");

// Settings writes.
inline const QString write_error_title = QStringLiteral("Ошибка записи");
inline const QString written = QStringLiteral("Записано");

// A field whose text cannot go to its register: nothing has been sent.
inline QString bad_field(const QString &label, const QString &typed = {}) {
    const QString why =
        decimal_comma(typed)
            ? QStringLiteral("\nДесятичный разделитель — точка: %1, а не %2.")
                  .arg(QString(typed).replace(u',', u'.').trimmed(), typed.trimmed())
            : QString();
    return QStringLiteral("Неверное значение в поле \"%1\".%2\nНичего не записано.")
        .arg(label, why);
}

// Fields of a write whose texts neither came from this instrument since the
// connect nor were entered by the engineer: nothing has been sent.
inline QString not_read(const QStringList &labels) {
    return QStringLiteral(
               "Значения не считаны из прибора: \"%1\".\nНажмите \"Прочитать\" или "
               "введите значения.\nНичего не записано.")
        .arg(labels.join(QStringLiteral("\", \"")));
}

// The write of `label` failed after all attempts; `before` fields went out
// ahead of it.
inline QString write_failed(const QString &label, int before) {
    const QString head = QStringLiteral("Прибор не принял значение поля \"%1\".").arg(label);
    if (before == 0) return head + QStringLiteral("\nНичего не записано.");
    return head + QStringLiteral("\nПоля перед ним записаны, следующие не отправлены.");
}

// The instrument did not take the start (1) or stop (0) command of the
// calibration procedure of frame `procedure`.
inline QString command_refused(const QString &procedure, bool start) {
    return (start ? QStringLiteral("Прибор не принял команду запуска: \"%1\".")
                  : QStringLiteral("Прибор не принял команду остановки: \"%1\"."))
        .arg(procedure);
}

// With no link open, under error_title.
inline const QString no_connection = QStringLiteral("Нет соединения");
// The gateway or server closed the TCP connection during a transaction.
inline const QString closed_by_peer = QStringLiteral("Соединение закрыто\nдругой стороной");
// The serial port's device went away under the link.
inline const QString port_gone = QStringLiteral("порт недоступен: адаптер отключён?");

// Device clock (under warning_title).
inline const QString read_failed = QStringLiteral("Ошибка чтения");
inline const QString time_read_failed = QStringLiteral("Ошибка чтения времени");
inline const QString winter_read_failed = QStringLiteral("Ошибка чтения\nвремени перевода 1");
inline const QString summer_read_failed = QStringLiteral("Ошибка чтения\nвремени перевода 2");
inline const QString mode_invalid = QStringLiteral("Считанный режим\nнедопустим");
// Also what a refused pair of change dates says.
inline const QString date_invalid = QStringLiteral("Считанная дата\n недопустима");
inline const QString bad_winter_date = QStringLiteral("Неверно введена\n дата перевода 1");
inline const QString bad_summer_date = QStringLiteral("Неверно введена\n дата перевода 2");
inline const QString bad_device_time = QStringLiteral("Неверно введены\n дата и время");
inline const QString device_time_out_of_range = QStringLiteral(
    "Дата и время вне допустимого\n диапазона 01/01/70 00:00:00 - 19/01/38 03:14:07");
// The clock's write of `label` failed; `written` went out before it.
inline QString clock_write_failed(const QString &label, const QStringList &written) {
    const QString head = QStringLiteral("Прибор не принял значение поля \"%1\".").arg(label);
    if (written.isEmpty()) return head + QStringLiteral("\nНичего не записано.");
    return head + QStringLiteral("\nЗаписано: \"%1\"; следующие не отправлены.")
                      .arg(written.join(QStringLiteral("\", \"")));
}

// System settings.
inline const QString init_title = QStringLiteral("Инициализация");
inline const QString init_question = QStringLiteral("Выполнить инициализацию ?");
inline const QString reset_volumes_question = QStringLiteral("Обнулить объемы ?");

// An integer field outside the range its register may take.
inline QString out_of_range(const QString &label, int low, int high) {
    return QStringLiteral(
               "Значение поля \"%1\" должно быть целым от %2 до %3.\nНичего не "
               "записано.")
        .arg(label)
        .arg(low)
        .arg(high);
}

}  // namespace msg
