// The program's own icon, the menu's PNGs built into the program.
#pragma once

#include <QIcon>

QIcon app_icon();
