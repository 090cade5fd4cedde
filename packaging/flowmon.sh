#!/bin/sh
# The program loads ./c_files/main.so, so it runs in its own directory,
# wherever the package tree was put.
here=$(dirname "$(readlink -f "$0")")
cd "$here/../lib/flowmon" || exit 1
exec ./flowmon "$@"
