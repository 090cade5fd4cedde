#!/usr/bin/env bash
# Debian's own checks on the package the test "package" built: any error or
# warning fails. Info tags are shown but pass, as in Debian's archive.
# Argument: the build directory.
set -euo pipefail
build=$1
debs=("$build"/flowmon_*.deb)
[ -f "${debs[0]}" ] || { echo "FAIL: no flowmon_*.deb in $build" >&2; exit 1; }
command -v lintian > /dev/null || { echo "FAIL: lintian missing (scripts/setup installs it)" >&2; exit 1; }
lintian --display-info --show-overrides --fail-on error,warning "${debs[0]}"
echo "lintian OK: ${debs[0]}"
