/*
 * Keeps settings in QSettings, with each access first passing available(), so without an
 * organisation name reads give their defaults and writes do nothing. integer() and both text()
 * forms go through plain_text(), which rejects stored values of unsuitable kinds; value() hands
 * back whatever is stored.
 */
#include "engine/remembered.h"

#include <QCoreApplication>
#include <QSettings>

#include "core/checks.h"

namespace remembered {

namespace {

// A single value that reads as text: what an ini file holds for a plain
// key. Lists ("a, b") and other kinds are someone else's values.
std::optional<QString> plain_text(const QString &key) {
    if (!available()) return std::nullopt;
    const QVariant v = QSettings().value(key);
    if (!v.isValid()) return std::nullopt;
    switch (v.typeId()) {
        case QMetaType::QString:
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::Double:
            return v.toString();
        default:
            return std::nullopt;
    }
}

}  // namespace

bool available() {
    return !QCoreApplication::organizationName().isEmpty();
}

QVariant value(const QString &key, const QVariant &fallback) {
    if (!available()) return fallback;
    return QSettings().value(key, fallback);
}

void set(const QString &key, const QVariant &value) {
    if (!available()) return;
    QSettings().setValue(key, value);
}

void forget(const QString &key) {
    if (!available()) return;
    QSettings().remove(key);
}

int integer(const QString &key, int fallback, int low, int high) {
    const auto t = plain_text(key);
    if (!t || !is_int(*t)) return fallback;
    const auto v = to_int(*t);
    // Both bounds are included and nothing is clamped: with 1 to 10, a stored 10 is returned and
    // 11 gives the fallback, which is itself not checked against the range.
    return v && *v >= low && *v <= high ? int(*v) : fallback;
}

QString text(const QString &key, const QString &fallback) {
    return plain_text(key).value_or(fallback);
}

QString text(const QString &key, const QString &fallback,
             const std::function<bool(const QString &)> &valid) {
    const auto t = plain_text(key);
    // Only a stored text is put to valid; the fallback is returned unchecked.
    return t && valid(*t) ? *t : fallback;
}

QByteArray bytes(const QString &key) {
    if (!available()) return {};
    const QVariant v = QSettings().value(key);
    // The kind is tested first because toByteArray() would also convert a plain string.
    return v.typeId() == QMetaType::QByteArray ? v.toByteArray() : QByteArray();
}

}  // namespace remembered
