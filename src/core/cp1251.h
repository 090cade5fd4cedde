// Windows-1251, the instrument's and the export file's encoding.
#pragma once

#include <QByteArray>
#include <QString>

// A byte with no character (0x98) becomes U+FFFD.
QString from_cp1251(const QByteArray &bytes);
// A character with no byte becomes '?'.
QByteArray to_cp1251(const QString &text);
