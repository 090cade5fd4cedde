#include "app/app_icon.h"

// Outside any namespace: Q_INIT_RESOURCE declares a function of that name.
QIcon app_icon() {
    // Resources of a static library are registered only when asked for.
    Q_INIT_RESOURCE(icons);
    QIcon icon;
    for (int size : {48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/flowmon-%1.png").arg(size), QSize(size, size));
    return icon;
}
