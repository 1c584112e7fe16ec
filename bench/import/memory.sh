#!/bin/bash
# Peak memory of command-line imports of large files: generates XML files of the given sizes in
# GB (the records of gen_import_data.py, about 307 bytes each), imports each with the Lorvane
# program ("Append" into an empty table of a throwaway PostgreSQL) and prints the wall time, the
# client's CPU time and its peak RSS, with the rows the log counted.
#   bench/import/memory.sh [--sizes "1 5"] [--dir PATH] [--no-build] [--keep]
# BUILD_DIR selects the CMake build folder (default: build). Generated files stay in --dir and
# are reused (--keep is implied; remove them by hand: 6 GB for the default sizes).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD_DIR:-$root/build}
case $build in /*) ;; *) build=$root/$build ;; esac
sizes="1 5"
dir=${TMPDIR:-/tmp}/lorvane-bench-import
do_build=1
while [ $# -gt 0 ]; do
    case $1 in
    --sizes) sizes=$2; shift ;;
    --dir) dir=$2; shift ;;
    --no-build) do_build=0 ;;
    --keep) ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
    esac
    shift
done

if [ $do_build = 1 ]; then
    if [ ! -f "$build/build.ninja" ] && [ ! -f "$build/Makefile" ]; then
        cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    fi
    cmake --build "$build" --target Lorvane -j2 >/dev/null
fi
lorvane=$build/Lorvane
[ -x "$lorvane" ] || { echo "no program at $lorvane" >&2; exit 1; }

mkdir -p "$dir"
work=$(mktemp -d "$dir/memory.XXXXXX")
. "$root/scripts/lib/services.sh"
cleanup() { lorvane_services_stop; rm -rf "$work"; }
trap cleanup EXIT INT TERM
lorvane_pg_start
port=$LORVANE_TEST_PGPORT
export PGPASSWORD=$LORVANE_TEST_PGPASSWORD
sql() { psql -X -q -v ON_ERROR_STOP=1 -h 127.0.0.1 -p "$port" -U "$LORVANE_TEST_PGUSER" -d "$LORVANE_TEST_PGDATABASE" "$@"; }
columns="id int8, code char(8), name varchar(40), qty int4, price numeric(12,2), ratio float8, flag bool, day date,
    stamp timestamp, note text"

echo "cores: $(nproc), load average at start: $(cut -d' ' -f1-3 /proc/loadavg)"
for gb in $sizes; do
    n=$(awk -v g="$gb" 'BEGIN { printf "%d", g * 1073741824 / 307 }')
    xml=$dir/items_${gb}gb.xml
    if [ ! -s "$xml" ]; then
        t0=$(date +%s)
        python3 "$root/bench/import/gen_import_data.py" --records "$n" --xml "$xml.tmp" --csv /dev/null
        mv "$xml.tmp" "$xml"
        echo "generated $xml ($n records) in $(( $(date +%s) - t0 )) s"
    fi
    bytes=$(stat -c %s "$xml")
    sql -c "set client_min_messages = warning" -c "drop table if exists imp_memory" -c "create table imp_memory ($columns)"
    session=$work/memory.xif
    {
        echo "[Load]"
        echo "ConvertType=XmlToTable"
        echo "SourceType=Xml"
        echo "DestType=Table"
        echo "SourceStoreType=File"
        echo "SourceFile=$xml"
        echo "DataItem=<export>|<item>"
        echo "Sublevel=2"
        echo "DestSchema=public"
        echo "DestTable=imp_memory"
        echo "LoadType=0"
        echo "DestFields=id***|code***|name***|qty***|price***|ratio***|flag***|day***|stamp***|note***"
        echo "ErrorsToAllow=0"
    } >"$session"
    mkdir -p "$work/home"
    /usr/bin/time -f "%e %U %S %M" -o "$work/time.out" env HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" \
        XDG_DATA_HOME="$work/home/.local" "$lorvane" "session=$session" "logfile=$work/lorvane.log" server=127.0.0.1 \
        "port=$port" "database=$LORVANE_TEST_PGDATABASE" "username=$LORVANE_TEST_PGUSER" \
        "password=$LORVANE_TEST_PGPASSWORD" || { tail -20 "$work/lorvane.log" >&2; exit 1; }
    read -r wall user sys rss <"$work/time.out"
    counted=$(grep -o "Total Convert Records: [0-9]*" "$work/lorvane.log" | tail -1 | grep -o "[0-9]*$")
    stored=$(sql -At -c "select count(*) from imp_memory")
    printf '%s GB file (%s MB, %s records): wall %s s, client cpu %s s, peak rss %d MB, rows counted %s, stored %s%s\n' \
        "$gb" "$(awk -v b="$bytes" 'BEGIN { printf "%.0f", b / 1048576 }')" "$n" "$wall" \
        "$(awk -v u="$user" -v s="$sys" 'BEGIN { print u + s }')" $((rss / 1024)) "$counted" "$stored" \
        "$([ "$counted" = "$n" ] && [ "$stored" = "$n" ] && echo "" || echo "  (MISMATCH)")"
    rm -f "$work/lorvane.log"
    sql -c "drop table imp_memory"
done
