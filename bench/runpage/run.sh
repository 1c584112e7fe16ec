#!/bin/bash
# The same session imported from the command line and from the wizard's run page (offscreen), in
# one run against one throwaway PostgreSQL: wall and CPU times and their ratio, how long the
# window went without painting and without the bar moving, how fast Stop ends a run (while the
# file opens, in the record loop, while failed batches are retried row by row), and whether the
# table, the counts and the bad file agree afterwards.
#   bench/runpage/run.sh [--records 1000000] [--retry-records 100000] [--runs 3] [--dir PATH] [--no-build]
# BUILD_DIR selects the CMake build folder (default: build).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD_DIR:-$root/build}
case $build in /*) ;; *) build=$root/$build ;; esac
records=1000000
retry_records=100000
runs=3
dir=${TMPDIR:-/tmp}/lorvane-bench-import
do_build=1
while [ $# -gt 0 ]; do
    case $1 in
    --records) records=$2; shift ;;
    --retry-records) retry_records=$2; shift ;;
    --runs) runs=$2; shift ;;
    --dir) dir=$2; shift ;;
    --no-build) do_build=0 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
    esac
    shift
done

if [ $do_build = 1 ]; then
    if [ ! -f "$build/build.ninja" ] && [ ! -f "$build/Makefile" ]; then
        cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    fi
    cmake --build "$build" --target Lorvane -j2 >/dev/null
    mkdir -p "$build/bench"
    libs=""
    for lib in application ui session writer table db pg source values app platform; do
        libs="$libs $(find "$build/src" -name "liblorvane_$lib.a" | head -n 1)"
    done
    qsci=$(find /usr/lib -name 'libqscintilla2_qt6.so' | head -n 1)
    # shellcheck disable=SC2046,SC2086
    g++ -std=c++20 -O2 -g -fPIC -I"$root/src" "$root/bench/runpage/runpage_bench.cpp" \
        -Wl,--start-group $libs -Wl,--end-group ${qsci:+"$qsci"} \
        $(pkg-config --cflags --libs Qt6Widgets libpq libssh libcurl) -o "$build/bench/runpage_bench"
fi
lorvane=$build/Lorvane
bench=$build/bench/runpage_bench

mkdir -p "$dir"
work=$(mktemp -d "$dir/runpage.XXXXXX")
. "$root/scripts/lib/services.sh"
cleanup() { lorvane_services_stop; rm -rf "$work"; }
trap cleanup EXIT INT TERM
lorvane_pg_start
port=$LORVANE_TEST_PGPORT
export PGPASSWORD=$LORVANE_TEST_PGPASSWORD
sql() { psql -X -q -v ON_ERROR_STOP=1 -h 127.0.0.1 -p "$port" -U "$LORVANE_TEST_PGUSER" -d "$LORVANE_TEST_PGDATABASE" "$@"; }
logon=(server=127.0.0.1 "port=$port" "database=$LORVANE_TEST_PGDATABASE" "username=$LORVANE_TEST_PGUSER")
export XDG_RUNTIME_DIR=$work/runtime HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

columns="id int8, code char(8), name varchar(40), qty int4, price numeric(12,2), ratio float8, flag bool, day date,
    stamp timestamp, note text"
data() { # data N: the generated XML, reused from earlier runs (the import benchmark's files)
    local base=$dir/items_$1
    if [ ! -s "$base.xml" ]; then
        python3 "$root/bench/import/gen_import_data.py" --records "$1" --xml "$base.xml.tmp" --csv "$base.csv.tmp"
        mv "$base.xml.tmp" "$base.xml"
        mv "$base.csv.tmp" "$base.csv"
    fi
    echo "$base.xml"
}
session() { # session NAME XML TABLE: a "Replace" session, no error limit
    printf '[Load]\nConvertType=XmlToTable\nSourceType=Xml\nDestType=Table\nSourceStoreType=File\nSourceFile=%s\n' "$2" \
        >"$work/$1.xif"
    printf 'DataItem=<export>|<item>\nSublevel=2\nDestSchema=public\nDestTable=%s\nLoadType=1\n' "$3" >>"$work/$1.xif"
    printf 'DestFields=id***|code***|name***|qty***|price***|ratio***|flag***|day***|stamp***|note***\nErrorsToAllow=0\n' \
        >>"$work/$1.xif"
    echo "$work/$1.xif"
}
best() { sort -n | head -1; }

echo "cores: $(nproc), load average at start: $(cut -d' ' -f1-3 /proc/loadavg)"
xml=$(data "$records")
sql -c "create table rp_items ($columns)"
s=$(session items "$xml" rp_items)
echo "== $records records, $(du -m "$xml" | cut -f1) MB; best of $runs"
: >"$work/cmd" ; : >"$work/win"
for r in $(seq "$runs"); do
    /usr/bin/time -f "%e %U %S" -o "$work/time.out" "$lorvane" "session=$s" "logfile=$work/cmd.log" "${logon[@]}" \
        "password=$LORVANE_TEST_PGPASSWORD" 2>/dev/null
    read -r wall user sys <"$work/time.out"
    grep -q "Total Convert Records: $records\b" "$work/cmd.log" || { tail "$work/cmd.log"; exit 1; }
    rm -f "$work/cmd.log"
    echo "$wall $(awk -v u="$user" -v s="$sys" 'BEGIN{print u+s}')" >>"$work/cmd"
    echo "  command line: wall $wall s, cpu $(awk -v u="$user" -v s="$sys" 'BEGIN{print u+s}') s"
    line=$("$bench" "$s" rp_items "${logon[@]}")
    echo "  run page:     $line"
    echo "$line" | sed -E 's/.* run ([0-9.]+) s cpu ([0-9.]+) s.*/\1 \2/' >>"$work/win"
    [ "$(sql -At -c 'select count(*) from rp_items')" = "$records" ] || { echo "rows missing"; exit 1; }
done
cw=$(cut -d' ' -f1 "$work/cmd" | best) cc=$(cut -d' ' -f2 "$work/cmd" | best)
ww=$(cut -d' ' -f1 "$work/win" | best) wc=$(cut -d' ' -f2 "$work/win" | best)
echo "best: command line wall $cw s cpu $cc s; run page wall $ww s cpu $wc s;" \
    "run page / command line: wall $(awk -v a="$ww" -v b="$cw" 'BEGIN{printf "%.2f", a/b}')" \
    "cpu $(awk -v a="$wc" -v b="$cc" 'BEGIN{printf "%.2f", a/b}') (goal <= 1.10)"

echo "== Stop"
for where in "opening 0.5 0" "loop 0.3 0" "loop 0.8 137"; do
    set -- $where
    echo "  at $2 of the $1 (+$3 ms): $("$bench" "$s" rp_items --stop "$1" --at "$2" --delay "$3" "${logon[@]}")"
done
# Every batch holds a row the table refuses: each is retried row by row.
rxml=$(data "$retry_records")
sql -c "create table rp_retry ($columns, check (qty < 99000))"
rs=$(session retry "$rxml" rp_retry)
echo "  retrying ($retry_records records, 1 in 100 refused), full run: $("$bench" "$rs" rp_retry "${logon[@]}")"
for delay in 0 137 251; do
    echo "  retrying, stop at 0.3 of the loop (+$delay ms): $("$bench" "$rs" rp_retry --stop loop --at 0.3 --delay "$delay" "${logon[@]}")"
done
# The first chunk (50,000 rows) fails at its end and goes again batch by batch, each retried row
# by row: Stop pressed while that goes on.
for delay in 500 2000; do
    echo "  retrying, stop at 0.49 of the loop (+$delay ms, in the chunk's retry): $("$bench" "$rs" rp_retry --stop loop --at 0.49 --delay "$delay" "${logon[@]}")"
done
