// What the programs a scheduler runs (flowmon-collect, flowmon-report)
// share: lines on their standard streams, and the credentials the shipped
// systemd units hand them.
#pragma once

#include <QString>
#include <cstdio>

// One line to `to`, written by its length: a NUL in an instrument's text
// ends no line (it shows as "␀").
void say(FILE *to, const QString &text);

// Under a shipped unit systemd hands the program a copy of the pgpass file
// that only the run's user reads: it becomes PGPASSFILE unless one is set.
void take_credentials();
