#!/usr/bin/env bash
# Installs the build tree into a temporary prefix, checks the layout and the desktop
# entry, and starts the installed runner (no LD_LIBRARY_PATH) against the simulator
# with a Tavri B plugged in: the device is identified only when App bound the
# device-access library, and both libraries must come from the prefix.
set -euo pipefail
build=$1 simulator=$2

work=$(mktemp -d "${TMPDIR:-/tmp}/quenmar-install.XXXXXX")
pids=()
finish() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap finish EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }
# Tenths of a second to wait for seconds, times the tests' time scale.
tenths() { awk -v s="${QUENMAR_TEST_TIME_SCALE:-1}" -v t="$1" 'BEGIN { printf "%d", t * 10 * s }'; }

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null

for file in bin/quenmar-updater lib/libapp.so lib/libupdater.so share/applications/quenmar-updater.desktop \
            share/icons/hicolor/scalable/apps/quenmar-updater.svg; do
  [ -f "$prefix/$file" ] || fail "$file is not installed"
done
[ -x "$prefix/bin/quenmar-updater" ] || fail "the runner is not executable"
entry=$prefix/share/applications/quenmar-updater.desktop
for line in "[Desktop Entry]" "Type=Application" "Name=Quenmar Updater" "Exec=quenmar-updater" \
            "Icon=quenmar-updater" "Categories=Utility;"; do
  grep -qxF "$line" "$entry" || fail "the desktop entry lacks '$line'"
done

"$simulator" serve "$work/sim" >"$work/sim.log" 2>&1 &
pids+=($!)
for _ in $(seq "$(tenths 30)"); do
  [ -f "$work/sim/servers.json" ] && break
  sleep 0.1
done
[ -f "$work/sim/servers.json" ] || fail "the simulator did not start: $(cat "$work/sim.log")"
mkdir -p "$work/volumes" "$work/home/runtime"
chmod 700 "$work/home/runtime"
"$simulator" make-volume --model tavriB --serial 123 "$work/volumes/TAVRI" >/dev/null

# Started from elsewhere, so nothing is found through the working folder either.
(cd / && exec env -u LD_LIBRARY_PATH HOME="$work/home" XDG_DATA_HOME="$work/home/data" \
  XDG_CONFIG_HOME="$work/home/config" XDG_CACHE_HOME="$work/home/cache" XDG_RUNTIME_DIR="$work/home/runtime" \
  QT_QPA_PLATFORM=offscreen QUENMAR_SERVERS="$work/sim/servers.json" QUENMAR_VOLUMES_DIR="$work/volumes" \
  "$prefix/bin/quenmar-updater" >"$work/runner.log" 2>&1) &
runner=$!
pids=("$runner" "${pids[@]}")

log="$work/home/data/Quenmar/Quenmar Updater/main.log"
for _ in $(seq "$(tenths 60)"); do
  grep -qF "identified as Tavri B with serial 123" "$log" 2>/dev/null && break
  kill -0 "$runner" 2>/dev/null || fail "the installed runner ended: $(cat "$work/runner.log")"
  sleep 0.1
done
grep -qF "identified as Tavri B with serial 123" "$log" || fail "the device was not identified: $(cat "$log")"
! grep -qF "💥" "$log" || fail "the log holds a crash line: $(cat "$log")"

loaded=$(awk '$6 ~ /\/lib(app|updater)\.so$/ {print $6}' "/proc/$runner/maps" | sort -u)
[ "$loaded" = "$prefix/lib/libapp.so
$prefix/lib/libupdater.so" ] || fail "the libraries did not come from the prefix: $loaded"
echo "installed and started from $prefix"
