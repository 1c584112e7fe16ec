#!/bin/sh
# Builds the reader benchmark against a build folder's engine libraries and runs it.
#   bench/read/run.sh [--records 250000,500000,1000000] [--record-on] [--dir PATH] [--stream]
#                     [--encoding windows-1251|UTF-16LE|UTF-16BE]
# BUILD_DIR selects the CMake build folder (default: build). Generated files stay in --dir
# (default $TMPDIR or /tmp) and are reused.
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD_DIR:-$root/build}
if [ ! -f "$build/build.ninja" ] && [ ! -f "$build/Makefile" ]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" --target lorvane_source lorvane_values lorvane_app lorvane_platform -j2 >/dev/null
mkdir -p "$build/bench"
# shellcheck disable=SC2046
g++ -std=c++20 -O2 -g -fPIC -I"$root/src" "$root/bench/read/read_bench.cpp" \
    "$build/src/source/liblorvane_source.a" "$build/src/values/liblorvane_values.a" \
    "$build/src/app/liblorvane_app.a" "$build/src/platform/liblorvane_platform.a" \
    $(pkg-config --cflags --libs Qt6Core) -o "$build/bench/read_bench"
exec "$build/bench/read_bench" "$@"
