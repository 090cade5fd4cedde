#!/usr/bin/env bash
# The Debian package: built with `--target package`, listed and checked with
# dpkg-deb, unpacked into a temporary root, and its program started there by
# its launcher, offscreen, and connected to the simulator.
# Arguments: the build directory, the connecting preload library.
set -euo pipefail
build=$1 preload=$2

fail() { echo "FAIL: $*" >&2; exit 1; }

rm -f "$build"/flowmon_*.deb
cmake --build "$build" --target package > "$build/package.log" 2>&1 ||
    { cat "$build/package.log"; fail "package not built"; }
debs=("$build"/flowmon_*.deb)
[ -f "${debs[0]}" ] || fail "no flowmon_*.deb in $build"
deb=${debs[0]}

# Files (not directories) with their modes.
listing=$(dpkg-deb --contents "$deb")
echo "$listing"
files=$(awk '$1 !~ /^d/ {print $6}' <<< "$listing" | sort)
expected='./lib/systemd/system/flowmon-collect.service
./lib/systemd/system/flowmon-collect.timer
./usr/bin/flowmon
./usr/bin/flowmon-collect
./usr/bin/flowmon-report
./usr/bin/flowmon-sim
./usr/lib/flowmon/c_files/main.so
./usr/lib/flowmon/flowmon
./usr/lib/flowmon/flowmon-collect
./usr/lib/udev/rules.d/70-flowmon-adapters.rules
./usr/share/applications/flowmon.desktop
./usr/share/doc/flowmon/COLLECTION.md
./usr/share/doc/flowmon/changelog.gz
./usr/share/doc/flowmon/collect.ini
./usr/share/doc/flowmon/copyright
./usr/share/icons/hicolor/128x128/apps/flowmon.png
./usr/share/icons/hicolor/256x256/apps/flowmon.png
./usr/share/icons/hicolor/48x48/apps/flowmon.png
./usr/share/icons/hicolor/64x64/apps/flowmon.png
./usr/share/icons/hicolor/scalable/apps/flowmon.svg
./usr/share/man/man1/flowmon-collect.1.gz
./usr/share/man/man1/flowmon-report.1.gz
./usr/share/man/man1/flowmon-sim.1.gz
./usr/share/man/man1/flowmon.1.gz
./usr/share/metainfo/example.c_seed_1813db65.flowmon.metainfo.xml'
[ "$files" = "$expected" ] || fail "package files:"$'\n'"$files"
for exe in ./usr/bin/flowmon ./usr/bin/flowmon-sim ./usr/bin/flowmon-report ./usr/lib/flowmon/flowmon ./usr/lib/flowmon/flowmon-collect; do
    awk -v p="$exe" '$6 == p {exit !($1 ~ /^-rwxr-xr-x/)}' <<< "$listing" || fail "$exe not executable"
done

[ "$(dpkg-deb --field "$deb" Package)" = flowmon ] || fail "package name"
depends=$(dpkg-deb --field "$deb" Depends)
# qt6-translations-l10n too: without it Qt's buttons are English.
for dep in libqt6widgets6 libqt6gui6 libqt6core6 qt6-qpa-plugins libmodbus5 qt6-translations-l10n; do
    grep -q "\b$dep\b" <<< "$depends" || fail "Depends lacks $dep: $depends"
done

work=$(mktemp -d)
sim_pid=
cleanup() {
    [ -z "$sim_pid" ] || kill "$sim_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
root=$(cd "$work" && pwd -P)/root
dpkg-deb --extract "$deb" "$root"

desktop=$root/usr/share/applications/flowmon.desktop
for line in 'Type=Application' 'Exec=flowmon' 'Icon=flowmon' 'Path=/usr/lib/flowmon' \
        'Name[ru]=Монитор для расходомера АРВЕЛ ТК' 'Categories=Science;Engineering;'; do
    grep -qxF "$line" "$desktop" || fail "$desktop lacks $line"
done
grep -q '^Name=' "$desktop" || fail "no Name="
# Its hints (two main categories, say) exit 0 too: any output fails.
validation=$(desktop-file-validate "$desktop" 2>&1) && [ -z "$validation" ] ||
    fail "desktop-file-validate: $validation"
grep -q '<svg' "$root/usr/share/icons/hicolor/scalable/apps/flowmon.svg" || fail "icon is no SVG"
for size in 48 64 128 256; do
    png=$root/usr/share/icons/hicolor/${size}x$size/apps/flowmon.png
    # The PNG header's width and height, big-endian at bytes 16 and 20.
    [ "$(od -An -tu4 --endian=big -j16 -N8 "$png" | tr -s ' ')" = " $size $size" ] ||
        fail "$png is not $size x $size"
done
metainfo=$root/usr/share/metainfo/example.c_seed_1813db65.flowmon.metainfo.xml
command -v appstreamcli > /dev/null || fail "appstreamcli missing (scripts/setup installs it)"
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli validate $metainfo"
grep -qF '<launchable type="desktop-id">flowmon.desktop</launchable>' "$metainfo" || fail "metainfo launches no flowmon.desktop"

# The newest changelog entry is this package's version, or the changelog
# was left behind when the version moved.
version=$(dpkg-deb --field "$deb" Version)
changelog=$(zcat "$root/usr/share/doc/flowmon/changelog.gz")
[[ $changelog == "flowmon ($version) "* ]] || fail "changelog starts '${changelog%%$'\n'*}', package is $version"
for page in flowmon flowmon-sim; do
    manual=$(zcat "$root/usr/share/man/man1/$page.1.gz")
    [[ $manual == *'"flowmon '"$version"'"'* ]] || fail "manual page $page not of $version"
done

rules=$root/usr/lib/udev/rules.d/70-flowmon-adapters.rules
for vendor in 0403 1a86 10c4 067b; do  # FTDI, CH340, CP210x, PL2303
    grep -qF "ATTRS{idVendor}==\"$vendor\", TAG+=\"uaccess\"" "$rules" || fail "no rule for $vendor"
done
! grep -q 'MODE' "$rules" || fail "the rule sets a MODE"

# The simulator, and the program run from elsewhere: the launcher must take
# it to its own directory, where its c_files/main.so is.
# The simulator the package ships, as a new user would start it.
exec 3< <(exec "$root/usr/bin/flowmon-sim" --link-dir "")
sim_pid=$!
read -r -t 10 -u 3 line || fail "flowmon-sim printed nothing"
port=${line#port: }
[ "$port" != "$line" ] || fail "flowmon-sim: $line"

out=$work/program.out
rc=0
(cd "$work" && QT_QPA_PLATFORM=offscreen FLOW_PACKAGE_PORT=$port LD_PRELOAD=$preload \
    timeout 60 "$root/usr/bin/flowmon" > "$out" 2>&1) || rc=$?
cat "$out"
[ "$rc" -eq 0 ] || fail "program exit $rc"
grep -qxF "cwd: $root/usr/lib/flowmon" "$out" || fail "not started in its directory"
grep -qxF "connected: ДИС-7xxK зав.12345" "$out" || fail "no connect"

# The collector from the unpacked package, by its command, into SQLite; the
# timer ships disabled: the file list above holds no timers.target.wants link.
rc=0
collected=$("$root/usr/bin/flowmon-collect" --port "$port" --address 1 --archives monthly \
    --since 2000-01-01 --db "$work/archives.sqlite" --lock-dir "$work" 2>&1) || rc=$?
echo "$collected"
[ "$rc" -eq 0 ] || fail "flowmon-collect exit $rc"
grep -q 'monthly: сохранено записей [1-9]' <<< "$collected" || fail "flowmon-collect stored nothing"
zcat "$root/usr/share/man/man1/flowmon-collect.1.gz" | grep -q '"flowmon '"$version"'"' ||
    fail "collector's manual page not of $version"
# The report of what was collected, by its command, without a display.
rc=0
reported=$(env -u DISPLAY -u QT_QPA_PLATFORM "$root/usr/bin/flowmon-report" --db "$work/archives.sqlite" \
    --month 2000-01 --csv "$work/report.csv" 2>&1) || rc=$?
echo "$reported"
[ "$rc" -eq 1 ] || fail "flowmon-report exit $rc (a month with gaps)"
head -1 "$work/report.csv" | iconv -f cp1251 -t utf-8 | grep -q '^Прибор;Наименование;Дата;' ||
    fail "flowmon-report wrote no CSV"
zcat "$root/usr/share/man/man1/flowmon-report.1.gz" | grep -q '"flowmon '"$version"'"' ||
    fail "report's manual page not of $version"
grep -qx 'OnCalendar=\*-\*-\* \*:05:00' "$root/lib/systemd/system/flowmon-collect.timer" ||
    fail "the timer is not hourly"
echo "package OK: $deb"
