// What the engineer set, remembered between runs in the platform's usual
// place for the application's settings (QSettings; on Linux
// ~/.config/<organisation>/<application>.conf). Nothing is read or written
// while the application has no organisation name: main() sets one, and a
// test that does not ask for remembering sees only the defaults.
// GUI thread.
#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <functional>

namespace remembered {

inline constexpr const char *organisation = "flowmon";
inline constexpr const char *application = "flowmon";

bool available();

// The stored value, or `fallback` when there is none (or no place for it).
QVariant value(const QString &key, const QVariant &fallback = {});
void set(const QString &key, const QVariant &value);
void forget(const QString &key);

// Reads that keep to what the program can use: a missing key, a value of
// another kind (a list, a number where text belongs) or one out of range
// gives `fallback`. A settings file is the user's to edit, or to break.
int integer(const QString &key, int fallback, int low, int high);
QString text(const QString &key, const QString &fallback = {});
// Text that `valid` accepts.
QString text(const QString &key, const QString &fallback,
             const std::function<bool(const QString &)> &valid);
QByteArray bytes(const QString &key);

}  // namespace remembered
