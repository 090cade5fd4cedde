// cp1251 by the C library's iconv: an encoder the code under test does not use.
#pragma once

#include <iconv.h>
#include <QByteArray>
#include <QString>
#include <QtGlobal>

inline QByteArray cp1251_of(const QString &text) {
    QByteArray in = text.toUtf8();
    QByteArray out(in.size() * 2 + 1, '\0');
    iconv_t cd = iconv_open("CP1251", "UTF-8");
    char *src = in.data(), *dst = out.data();
    size_t src_left = size_t(in.size()), dst_left = size_t(out.size());
    const size_t r = iconv(cd, &src, &src_left, &dst, &dst_left);
    iconv_close(cd);
    if (r == size_t(-1)) qFatal("iconv failed on %s", qPrintable(text));
    out.resize(out.size() - qsizetype(dst_left));
    return out;
}
