#!/bin/sh
# Builds the writer benchmark against a build folder's engine libraries and runs it against a
# throwaway PostgreSQL started for the run (or the one LORVANE_TEST_PG* already names).
#   bench/write/run.sh [--rows 1000000] [--upsert-rows 200000] [--runs 3] [--only-append|--only-upsert]
#                      [--no-variants] [--dir PATH]
# BUILD_DIR selects the CMake build folder (default: build).
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD_DIR:-$root/build}
if [ ! -f "$build/build.ninja" ] && [ ! -f "$build/Makefile" ]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" --target lorvane_writer lorvane_table lorvane_db lorvane_pg lorvane_source lorvane_values \
    lorvane_app lorvane_platform -j2 >/dev/null
mkdir -p "$build/bench"
# shellcheck disable=SC2046
g++ -std=c++20 -O2 -g -fPIC -I"$root/src" "$root/bench/write/write_bench.cpp" \
    "$build/src/writer/liblorvane_writer.a" "$build/src/table/liblorvane_table.a" \
    "$build/src/db/liblorvane_db.a" "$build/src/db/pg/liblorvane_pg.a" \
    "$build/src/source/liblorvane_source.a" "$build/src/values/liblorvane_values.a" \
    "$build/src/app/liblorvane_app.a" "$build/src/platform/liblorvane_platform.a" \
    $(pkg-config --cflags --libs Qt6Core libpq) -o "$build/bench/write_bench"
if [ -z "${LORVANE_TEST_PGPORT:-}" ]; then
    . "$root/scripts/lib/services.sh"
    trap lorvane_services_stop EXIT INT TERM
    lorvane_pg_start
fi
"$build/bench/write_bench" "$@"
