#!/bin/bash
# Memory and reading of the reader's one-pass paths, with the Lorvane program:
#  - peak RSS of inspect= (the repeating paths; then record= with the columns typed from every
#    record) on a generated file of --gb GB, against the file's size;
#  - peak RSS of a folder session over --files copies of a 13 MB file, against one such file alone;
#  - wall time of LoadRows=1000 against the whole import of the large file.
#   bench/inspect/run.sh [--gb 1] [--files 20] [--dir PATH] [--no-build] [--parts "inspect folder rows"]
# BUILD_DIR selects the CMake build folder (default: build). Generated files stay in --dir and are
# reused (remove them by hand). Runs by hand only; it needs a throwaway PostgreSQL, which it starts.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD_DIR:-$root/build}
case $build in /*) ;; *) build=$root/$build ;; esac
gb=1
files=20
dir=${TMPDIR:-/tmp}/lorvane-bench-inspect
do_build=1
parts="inspect folder rows"
while [ $# -gt 0 ]; do
    case $1 in
    --gb) gb=$2; shift ;;
    --files) files=$2; shift ;;
    --dir) dir=$2; shift ;;
    --no-build) do_build=0 ;;
    --parts) parts=$2; shift ;;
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
work=$(mktemp -d "$dir/run.XXXXXX")
. "$root/scripts/lib/services.sh"
cleanup() { lorvane_services_stop; rm -rf "$work"; }
trap cleanup EXIT INT TERM
lorvane_pg_start
port=$LORVANE_TEST_PGPORT
export PGPASSWORD=$LORVANE_TEST_PGPASSWORD
sql() { psql -X -q -v ON_ERROR_STOP=1 -h 127.0.0.1 -p "$port" -U "$LORVANE_TEST_PGUSER" -d "$LORVANE_TEST_PGDATABASE" "$@"; }
mkdir -p "$work/home"
logon=(server=127.0.0.1 "port=$port" "database=$LORVANE_TEST_PGDATABASE" "username=$LORVANE_TEST_PGUSER"
    "password=$LORVANE_TEST_PGPASSWORD")

# Runs the program; prints "wall_s peak_MB".
measure() {
    /usr/bin/time -f "%e %M" -o "$work/time.out" env HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" \
        XDG_DATA_HOME="$work/home/.local" "$lorvane" "$@" >"$work/out.txt" 2>"$work/err.txt" ||
        { cat "$work/err.txt" "$work/lorvane.log" >&2 2>/dev/null; exit 1; }
    awk '{ printf "%s %d", $1, $2 / 1024 }' "$work/time.out"
}

generate() { # records file
    if [ ! -s "$2" ]; then
        python3 "$root/bench/import/gen_import_data.py" --records "$1" --xml "$2.tmp" --csv /dev/null
        mv "$2.tmp" "$2"
    fi
}

echo "cores: $(nproc), load average at start: $(cut -d' ' -f1-3 /proc/loadavg)"
big=$dir/items_${gb}gb.xml
generate "$(awk -v g="$gb" 'BEGIN { printf "%d", g * 1073741824 / 307 }')" "$big"
mb=$(( $(stat -c %s "$big") / 1048576 ))
record='record=<export>|<item>'

part() { case " $parts " in *" $1 "*) return 0 ;; *) return 1 ;; esac; }

if part inspect; then
    read -r wall peak <<<"$(measure "inspect=$big")"
    echo "inspect= of $mb MB: $wall s, peak $peak MB"
    read -r wall peak <<<"$(measure "inspect=$big" "$record" sublevel=2)"
    echo "inspect= record= of $mb MB: $wall s, peak $peak MB"
fi

# Folder: the same 13 MB file many times, written as a folder session by template=.
small=$dir/items_13mb.xml
generate 44400 "$small"
session() { # file count -> session file
    local folder=$work/folder$1
    mkdir -p "$folder"
    for i in $(seq 1 "$1"); do ln -sf "$small" "$folder/f$i.xml"; done
    rm -f "$work/s$1.xin"
    measure "inspect=$small" "$record" sublevel=2 "template=$work/s$1.xin" "folder=$folder" >/dev/null
    sed -i "s/^DestTable=.*/DestTable=bench_folder/" "$work/s$1.xin"
    echo "$work/s$1.xin"
}
for n in 1 "$files"; do
    part folder || break
    xin=$(session "$n")
    sql -c "set client_min_messages = warning" -c "drop table if exists bench_folder"
    read -r wall peak <<<"$(measure "session=$xin" "logfile=$work/lorvane.log" "${logon[@]}")"
    echo "folder of $n x 13 MB: $wall s, peak $peak MB"
done

# The first 1000 records against the whole file.
xif=$work/big.xif
rm -f "$xif"
measure "inspect=$small" "$record" sublevel=2 "template=$xif" >/dev/null
sed -i "s|^SourceFile=.*|SourceFile=$big|; s/^DestTable=.*/DestTable=bench_big/" "$xif"
for rows in 1000 all; do
    part rows || break
    sql -c "set client_min_messages = warning" -c "drop table if exists bench_big"
    run=$work/big_$rows.xif
    cp "$xif" "$run"
    [ "$rows" = all ] || printf 'LoadRowsType=part\nLoadRows=%s\nSkipRows=0\n' "$rows" >>"$run"
    read -r wall peak <<<"$(measure "session=$run" "logfile=$work/lorvane.log" "${logon[@]}")"
    echo "import of $mb MB, rows $rows: $wall s, peak $peak MB ($(sql -At -c 'select count(*) from bench_big') rows)"
done
