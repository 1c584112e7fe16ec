#!/bin/sh
# Builds the source page benchmark against a build folder's libraries and runs it.
#   bench/wizard/run.sh [--records 1000000] [--dir PATH]
# BUILD_DIR selects the CMake build folder (default: build). Generated files stay in --dir
# (default $TMPDIR or /tmp) and are reused.
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD_DIR:-$root/build}
if [ ! -f "$build/build.ninja" ] && [ ! -f "$build/Makefile" ]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" --target lorvane_ui -j2 >/dev/null
mkdir -p "$build/bench"
libs=""
for lib in ui session writer table db pg source values app platform; do
    libs="$libs $(find "$build/src" -name "liblorvane_$lib.a" | head -n 1)"
done
# shellcheck disable=SC2046,SC2086
g++ -std=c++20 -O2 -g -fPIC -I"$root/src" "$root/bench/wizard/wizard_bench.cpp" \
    -Wl,--start-group $libs -Wl,--end-group \
    $(pkg-config --cflags --libs Qt6Widgets libpq libssh libcurl) -lqscintilla2_qt6 -o "$build/bench/wizard_bench"
exec "$build/bench/wizard_bench" "$@"
