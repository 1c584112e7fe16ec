#!/bin/sh
# Builds the SQL window grid benchmark against a build folder's libraries and runs it against a
# throwaway PostgreSQL started for the run (or the one LORVANE_TEST_PG* already names).
#   bench/sql_grid/run.sh [--rows 1000000] [--runs 3]
# BUILD_DIR selects the CMake build folder (default: build).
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
g++ -std=c++20 -O2 -g -fPIC -I"$root/src" -I/usr/include/x86_64-linux-gnu/qt6 "$root/bench/sql_grid/sql_grid_bench.cpp" \
    -Wl,--start-group $libs -Wl,--end-group -lqscintilla2_qt6 \
    $(pkg-config --cflags --libs Qt6Widgets libpq libssh libcurl) -o "$build/bench/sql_grid_bench"
if [ -z "${LORVANE_TEST_PGPORT:-}" ]; then
    . "$root/scripts/lib/services.sh"
    trap lorvane_services_stop EXIT INT TERM
    lorvane_pg_start
fi
"$build/bench/sql_grid_bench" "$@"
