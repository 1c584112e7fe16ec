#!/bin/bash
# Profiles one "Append" import of a generated record file with perf (call graphs), against a
# throwaway PostgreSQL, and prints the hottest functions of the client (self and children).
#   bench/import/profile.sh [--records 1000000] [--dir PATH] [--top 40] [--callgrind]
# --callgrind runs the program under valgrind's callgrind instead (inclusive costs; slow: use
# 100000 records or fewer) and prints callgrind_annotate's inclusive summary.
# BUILD_DIR selects the CMake build folder (default: build); the files come from run.sh's folder.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD_DIR:-$root/build}
case $build in /*) ;; *) build=$root/$build ;; esac
records=1000000
dir=${TMPDIR:-/tmp}/lorvane-bench-import
top=40
callgrind=0
while [ $# -gt 0 ]; do
    case $1 in
    --records) records=$2; shift ;;
    --dir) dir=$2; shift ;;
    --top) top=$2; shift ;;
    --callgrind) callgrind=1 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
    esac
    shift
done
base=$dir/items_$records
if [ ! -s "$base.xml" ]; then
    mkdir -p "$dir"
    python3 "$root/bench/import/gen_import_data.py" --records "$records" --xml "$base.xml" --csv "$base.csv"
fi
work=$(mktemp -d)
. "$root/scripts/lib/services.sh"
cleanup() { lorvane_services_stop; rm -rf "$work"; }
trap cleanup EXIT INT TERM
lorvane_pg_start
port=$LORVANE_TEST_PGPORT
export PGPASSWORD=$LORVANE_TEST_PGPASSWORD
psql -X -q -h 127.0.0.1 -p "$port" -U "$LORVANE_TEST_PGUSER" -d "$LORVANE_TEST_PGDATABASE" -c "create table imp (id int8,
    code char(8), name varchar(40), qty int4, price numeric(12,2), ratio float8, flag bool, day date, stamp timestamp, note text)"
cat >"$work/s.xif" <<S
[Load]
ConvertType=XmlToTable
SourceType=Xml
DestType=Table
SourceStoreType=File
SourceFile=$base.xml
DataItem=<export>|<item>
Sublevel=2
DestSchema=public
DestTable=imp
LoadType=0
DestFields=id***|code***|name***|qty***|price***|ratio***|flag***|day**${DATE_FORMAT:-}*|stamp**${DATE_FORMAT:-}*|note***
ErrorsToAllow=0
S
mkdir -p "$work/home"
out=${PERF_OUT:-$work/perf.data}
if [ $callgrind = 1 ]; then
    run=(valgrind --tool=callgrind "--callgrind-out-file=$out")
else
    run=(perf record -g -o "$out")
fi
env HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local" \
    "${run[@]}" "$build/Lorvane" "session=$work/s.xif" "logfile=$work/l.log" server=127.0.0.1 "port=$port" \
    "database=$LORVANE_TEST_PGDATABASE" "username=$LORVANE_TEST_PGUSER" "password=$LORVANE_TEST_PGPASSWORD" 2>"$work/perf.err"
grep "Total Convert Records" "$work/l.log" || { tail "$work/l.log"; exit 1; }
if [ $callgrind = 1 ]; then
    callgrind_annotate --inclusive=yes "$out" 2>/dev/null | sed -n "1,$((top + 20))p"
else
    perf report -i "$out" --no-children --stdio --sort symbol 2>/dev/null | grep -E '^ +[0-9]' | head -"$top"
fi
