#!/bin/bash
# Peak memory with one very large text value: a file of a few small records and one record whose
# value is N MB (default 50) is looked into with "inspect" and imported ("Append" into a new
# table of a throwaway PostgreSQL) by the Lorvane program. Prints each peak RSS, the peak of an
# idle "inspect" of a small file of the same shape (the program's own base), and the peaks
# above that base as multiples of the largest value. The goal: at most 3x the value.
#   bench/xml_parse/big_value.sh [--mb N] [--no-build]
# BUILD_DIR selects the CMake build folder (default: build).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD_DIR:-$root/build}
case $build in /*) ;; *) build=$root/$build ;; esac
mb=50
do_build=1
while [ $# -gt 0 ]; do
    case $1 in
    --mb) mb=$2; shift ;;
    --no-build) do_build=0 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
    esac
    shift
done
if [ $do_build = 1 ]; then
    [ -f "$build/build.ninja" ] || cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build "$build" --target Lorvane -j2 >/dev/null
fi
lorvane=$build/Lorvane
work=$(mktemp -d "${TMPDIR:-/tmp}/lorvane-big-value.XXXXXX")
. "$root/scripts/lib/services.sh"
cleanup() { lorvane_services_stop; rm -rf "$work"; }
trap cleanup EXIT INT TERM

# Records 1 and 3 small, record 2 holding the large value (letters, an entity now and then, and
# line ends, so that every step that rewrites a value sees some of its work).
gen() {
    python3 - "$1" "$2" <<'PY'
import sys
path, size = sys.argv[1], int(sys.argv[2])
line = ("abcdefghij" * 7 + " &amp; x\r\n").encode()
with open(path, "wb") as f:
    f.write(b'<?xml version="1.0" encoding="UTF-8"?>\n<rows>\n<r><id>1</id><v>small</v></r>\n<r><id>2</id><v>')
    left = size
    while left > 0:
        n = min(left, len(line) * 10000)
        f.write((line * (n // len(line) + 1))[:n])
        left -= n
    f.write(b'</v></r>\n<r><id>3</id><v>small</v></r>\n</rows>\n')
PY
}
big=$work/big.xml
small=$work/small.xml
gen "$big" $((mb * 1048576))
gen "$small" 1000
value=$(python3 -c "import sys; print($mb * 1048576)")

peak() { # peak RSS in KB of a command
    /usr/bin/time -f "%M" -o "$work/time.out" env HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" \
        XDG_DATA_HOME="$work/home/.local" "$@" >"$work/out.txt" 2>&1 || { tail -20 "$work/out.txt" >&2; exit 1; }
    cat "$work/time.out"
}
mkdir -p "$work/home"
base=$(peak "$lorvane" "inspect=$small" "record=<rows>|<r>")
inspect=$(peak "$lorvane" "inspect=$big" "record=<rows>|<r>")

lorvane_pg_start
port=$LORVANE_TEST_PGPORT
export PGPASSWORD=$LORVANE_TEST_PGPASSWORD
sql() { psql -X -q -v ON_ERROR_STOP=1 -h 127.0.0.1 -p "$port" -U "$LORVANE_TEST_PGUSER" -d "$LORVANE_TEST_PGDATABASE" "$@"; }
import() { # file -> peak
    sql -c "set client_min_messages = warning" -c "drop table if exists big_value" -c "create table big_value (id int, v text)"
    printf '[Load]\nConvertType=XmlToTable\nSourceType=Xml\nDestType=Table\nSourceFile=%s\nDataItem=<rows>|<r>\nSublevel=1\nDestSchema=public\nDestTable=big_value\nLoadType=0\nDestFields=id***|v***\nErrorsToAllow=0\n' "$1" >"$work/s.xif"
    peak "$lorvane" "session=$work/s.xif" "logfile=$work/import.log" server=127.0.0.1 "port=$port" \
        "database=$LORVANE_TEST_PGDATABASE" "username=$LORVANE_TEST_PGUSER" "password=$LORVANE_TEST_PGPASSWORD"
}
import_base=$(import "$small")
import_big=$(import "$big")
stored=$(sql -At -c "select count(*) || ' rows, longest value ' || max(octet_length(v)) from big_value")

ratio() { awk -v p="$1" -v b="$2" -v v="$value" 'BEGIN { printf "%.2f", (p - b) * 1024 / v }'; }
printf 'value %d MB (file %d MB); table: %s\n' "$mb" $(( $(stat -c %s "$big") / 1048576 )) "$stored"
printf 'inspect: peak %d MB, base %d MB, above base %sx the value\n' $((inspect / 1024)) $((base / 1024)) "$(ratio "$inspect" "$base")"
printf 'import:  peak %d MB, base %d MB, above base %sx the value\n' $((import_big / 1024)) $((import_base / 1024)) "$(ratio "$import_big" "$import_base")"
