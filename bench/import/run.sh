#!/bin/bash
# Imports generated record files with the Lorvane program and, in the same run against the same
# throwaway PostgreSQL, loads the same rows with psql's \copy of a CSV and with INSERT ... SELECT
# FROM XMLTABLE over pg_read_file. Prints wall and CPU times, ratios and Lorvane's peak RSS, and
# checks that all tables hold the same rows.
#   bench/import/run.sh [--records "100000 1000000"] [--upsert-records 200000] [--runs 3]
#                       [--dir PATH] [--no-append] [--no-upsert] [--no-xmltable] [--no-build]
# BUILD_DIR selects the CMake build folder (default: build). LORVANE_COPY_CHUNK_ROWS=0 makes the
# program send every batch as a COPY of its own instead of one COPY stream per chunk (for comparing).
# Every import is run twice: with the session template= writes (every date column "auto detect",
# reported first) and with no date formats.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD_DIR:-$root/build}
case $build in /*) ;; *) build=$root/$build ;; esac
records="100000 1000000"
upsert_records=200000
runs=3
dir=${TMPDIR:-/tmp}/lorvane-bench-import
do_append=1 do_upsert=1 do_xmltable=1 do_build=1
while [ $# -gt 0 ]; do
    case $1 in
    --records) records=$2; shift ;;
    --upsert-records) upsert_records=$2; shift ;;
    --runs) runs=$2; shift ;;
    --dir) dir=$2; shift ;;
    --no-append) do_append=0 ;;
    --no-upsert) do_upsert=0 ;;
    --no-xmltable) do_xmltable=0 ;;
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
fi
lorvane=$build/Lorvane
[ -x "$lorvane" ] || { echo "no program at $lorvane" >&2; exit 1; }

# The server reads the XML files itself (pg_read_file): the folder must be readable by it.
mkdir -p "$dir"
chmod 755 "$dir"
work=$(mktemp -d "$dir/run.XXXXXX")
chmod 755 "$work"

. "$root/scripts/lib/services.sh"
cleanup() { lorvane_services_stop; rm -rf "$work"; }
trap cleanup EXIT INT TERM
lorvane_pg_start
port=$LORVANE_TEST_PGPORT
super() { lorvane_as_postgres "$LORVANE_PG_BIN/psql" -X -q -v ON_ERROR_STOP=1 -h "$LORVANE_TEST_PGSOCKET" -p "$port" -U postgres -d "$LORVANE_TEST_PGDATABASE" "$@"; }
# pg_read_file for the test role; no autovacuum running into the next measurement.
super -c "GRANT pg_read_server_files TO $LORVANE_TEST_PGUSER" \
    -c "GRANT EXECUTE ON FUNCTION pg_read_file(text) TO $LORVANE_TEST_PGUSER" -c "ALTER SYSTEM SET autovacuum = off" \
    -c "SELECT pg_reload_conf()" >/dev/null
export PGPASSWORD=$LORVANE_TEST_PGPASSWORD
psql_args=(-X -q -v ON_ERROR_STOP=1 -h 127.0.0.1 -p "$port" -U "$LORVANE_TEST_PGUSER" -d "$LORVANE_TEST_PGDATABASE")
sql() { psql "${psql_args[@]}" "$@"; }
query() { sql -At -c "$1"; }

postmaster=$(head -1 "$LORVANE_PG_DIR/data/postmaster.pid")
tick=$(getconf CLK_TCK)
# CPU seconds of the server: the postmaster's own and that of every backend it has reaped.
server_cpu() { awk -v t="$tick" '{ sub(/^.*\) /, ""); print ($12 + $13 + $14 + $15) / t }' "/proc/$postmaster/stat"; }
backends() { pgrep -c -P "$postmaster" || true; }
baseline_backends=$(backends)
settle() { # wait until the last client's backend has exited and been reaped
    local i
    for i in $(seq 50); do [ "$(backends)" -le "$baseline_backends" ] && return; sleep 0.1; done
}

# timed LABEL CMD...: runs CMD, appends "label wall client_cpu server_cpu peak_rss_kb" to $work/times.
timed() {
    local label=$1; shift
    settle
    local s0 s1
    s0=$(server_cpu)
    /usr/bin/time -f "%e %U %S %M" -o "$work/time.out" "$@"
    settle
    s1=$(server_cpu)
    read -r wall user sys rss <"$work/time.out"
    awk -v l="$label" -v w="$wall" -v u="$user" -v s="$sys" -v a="$s0" -v b="$s1" -v r="$rss" \
        'BEGIN { printf "%s %.2f %.2f %.2f %d\n", l, w, u + s, b - a, r }' >>"$work/times"
    printf '  %-22s wall %7.2f s  client cpu %7.2f s  server cpu %7.2f s  peak rss %6d MB\n' "$label" "$wall" \
        "$(awk -v u="$user" -v s="$sys" 'BEGIN{print u+s}')" "$(awk -v a="$s0" -v b="$s1" 'BEGIN{print b-a}')" \
        $((rss / 1024))
}
best() { awk -v l="$1" -v f="$2" '$1 == l { if (m == "" || $f < m) m = $f } END { print m }' "$work/times"; }

columns="id int8, code char(8), name varchar(40), qty int4, price numeric(12,2), ratio float8, flag bool, day date,
    stamp timestamp, note text"
names="id, code, name, qty, price, ratio, flag, day, stamp, note"
xmltable() { # xmltable FILE: the rows of a generated file, read by the server
    echo "XMLTABLE('/export/item' PASSING XMLPARSE(DOCUMENT pg_read_file('$1')) COLUMNS
        id int8 PATH '@id', code char(8) PATH '@code', name varchar(40) PATH 'name', qty int4 PATH 'qty',
        price numeric(12,2) PATH 'price', ratio float8 PATH 'ratio', flag bool PATH 'flag', day date PATH 'day',
        stamp timestamp PATH 'info/stamp', note text PATH 'info/note') AS x"
}
upsert_set="code = excluded.code, name = excluded.name, qty = excluded.qty, price = excluded.price,
    ratio = excluded.ratio, flag = excluded.flag, day = excluded.day, stamp = excluded.stamp, note = excluded.note"
digest() { query "select count(*) || ' ' || md5(string_agg(t::text, E'\\n' order by id)) from $1 t"; }

# The date format of the day and stamp columns in the sessions written next: "auto detect" is what
# template= writes for every date column (the formats are then detected from the first records).
date_format=""
# session TABLE XML LOADTYPE [NAME EXTRA]: a session file that imports XML into TABLE
session() {
    local file=$work/${4:-$1}.xif
    {
        echo "[Load]"
        echo "ConvertType=XmlToTable"
        echo "SourceType=Xml"
        echo "DestType=Table"
        echo "SourceStoreType=File"
        echo "SourceFile=$2"
        echo "DataItem=<export>|<item>"
        echo "Sublevel=2"
        echo "DestSchema=public"
        echo "DestTable=$1"
        echo "LoadType=$3"
        [ "$3" -ge 2 ] && echo "UpdateKey=id"
        echo "DestFields=id***|code***|name***|qty***|price***|ratio***|flag***|day**$date_format*|stamp**$date_format*|note***"
        echo "ErrorsToAllow=0"
        [ -n "${5:-}" ] && echo "$5"
    } >"$file"
    echo "$file"
}
lorvane_run() { # lorvane_run SESSION EXPECTED_ROWS [LABEL]
    mkdir -p "$work/home"
    if ! timed "${3:-lorvane}" env HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local" \
        "$lorvane" "session=$1" "logfile=$work/lorvane.log" server=127.0.0.1 "port=$port" \
        "database=$LORVANE_TEST_PGDATABASE" "username=$LORVANE_TEST_PGUSER" "password=$LORVANE_TEST_PGPASSWORD"; then
        echo "Lorvane failed:" >&2
        tail -20 "$work/lorvane.log" >&2
        exit 1
    fi
    grep -q "Total Convert Records: $2\b" "$work/lorvane.log" || { tail -20 "$work/lorvane.log" >&2; exit 1; }
    rm -f "$work/lorvane.log"
}

data() { # data N [FIRST VARIANT SUFFIX]: generated files, reused from earlier runs
    local n=$1 first=${2:-1} variant=${3:-0} suffix=${4:-}
    local base=$dir/items_$n$suffix
    if [ ! -s "$base.xml" ] || [ ! -s "$base.csv" ]; then
        python3 "$root/bench/import/gen_import_data.py" --records "$n" --first "$first" --variant "$variant" \
            --xml "$base.xml.tmp" --csv "$base.csv.tmp"
        mv "$base.xml.tmp" "$base.xml"
        mv "$base.csv.tmp" "$base.csv"
        chmod 644 "$base.xml" "$base.csv"
    fi
    echo "$base"
}

mb() { awk -v b="$1" 'BEGIN { printf "%.1f", b / 1048576 }'; }
sum() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a + b }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
summary=$work/summary
echo "cores: $(nproc), load average at start: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "Lorvane: $lorvane; best of $runs runs (wall and CPU minima taken separately)"

if [ $do_append = 1 ]; then
    for n in $records; do
        base=$(data "$n")
        xml_bytes=$(stat -c %s "$base.xml")
        echo
        echo "== Append $n records: XML $(mb "$xml_bytes") MB, CSV $(mb "$(stat -c %s "$base.csv")") MB" \
            "(load average $(cut -d' ' -f1-3 /proc/loadavg))"
        for t in imp_template imp_lorvane imp_copy imp_xmltable imp_open; do
            sql -c "set client_min_messages = warning" -c "drop table if exists $t" -c "create table $t ($columns)"
        done
        date_format="auto detect"
        s_template=$(session imp_template "$base.xml" 0)
        date_format=""
        s=$(session imp_lorvane "$base.xml" 0)
        # The same import of the first row only: what opening the file costs (parse, line count,
        # columns, logon), so the rest of a full import is the rows.
        s_open=$(session imp_open "$base.xml" 0 imp_open "$(printf 'LoadRowsType=part\nLoadRows=1')")
        : >"$work/times"
        for r in $(seq "$runs"); do
            sql -c "truncate imp_template, imp_lorvane, imp_copy, imp_xmltable, imp_open"
            lorvane_run "$s_open" 1 open
            lorvane_run "$s_template" "$n" template
            lorvane_run "$s" "$n"
            timed copy psql "${psql_args[@]}" -c "\\copy imp_copy ($names) from '$base.csv' with (format csv)"
            if [ $do_xmltable = 1 ]; then
                timed xmltable psql "${psql_args[@]}" -c "insert into imp_xmltable select x.* from $(xmltable "$base.xml")"
            fi
        done
        dl=$(digest imp_lorvane)
        dc=$(digest imp_copy)
        dt=$(digest imp_template)
        same="$([ "$dl" = "$dc" ] && echo yes || echo NO)"
        same_template="$([ "$dt" = "$dc" ] && echo yes || echo NO)"
        if [ $do_xmltable = 1 ]; then
            dx=$(digest imp_xmltable)
            [ "$dl" = "$dx" ] || same=NO
        fi
        [ "${dl%% *}" = "$n" ] || same="NO (rows: ${dl%% *})"
        cw=$(best copy 2) cs=$(best copy 4)
        ct=$(sum "$(best copy 3)" "$cs")
        # The session template= writes (every date column "auto detect"), reported first.
        tw=$(best template 2) tc=$(best template 3) ts=$(best template 4)
        tt=$(sum "$tc" "$ts")
        line="Append $n, template session (dates auto detect): Lorvane ${tw} s (cpu ${tc} s, server ${ts} s), \\copy ${cw} s"
        line+=" (server ${cs} s), Lorvane/\\copy wall $(ratio "$tw" "$cw") (goal <= 1.25) cpu $(ratio "$tt" "$ct") (goal <= 1.6)"
        line+=", same rows: $same_template"
        echo "$line" | tee -a "$summary"
        lw=$(best lorvane 2) lc=$(best lorvane 3) ls=$(best lorvane 4) lr=$(best lorvane 5)
        line="Append $n: Lorvane ${lw} s (cpu ${lc} s, server ${ls} s), \\copy ${cw} s (server ${cs} s)"
        # On a busy machine every process gets a share of the cores: the CPU ratios (client + server)
        # show what the wall ratios would be on an idle one, as long as neither side waits for the other.
        lt=$(sum "$lc" "$ls")
        line+=", Lorvane/\\copy wall $(ratio "$lw" "$cw") cpu $(ratio "$lt" "$ct") (goal <= 1.25)"
        if [ $do_xmltable = 1 ]; then
            xw=$(best xmltable 2) xs=$(best xmltable 4)
            line+=", XMLTABLE ${xw} s (server ${xs} s), Lorvane/XMLTABLE wall $(ratio "$lw" "$xw") cpu $(ratio "$lt" "$(sum "$(best xmltable 3)" "$xs")")"
            line+=" (goal <= 0.50)"
        fi
        line+=", peak RSS $((lr / 1024)) MB = $(ratio "$((lr * 1024))" "$xml_bytes")x the XML file (goal <= 3.00)"
        line+=", same rows: $same"
        echo "$line" | tee -a "$summary"
        oc=$(best open 3)
        line="  of which opening the XML (one row imported): cpu ${oc} s; the rows: cpu $(sum "$lc" "-$oc") s."
        line+=" Even with rows at no cost, Lorvane/\\copy cpu would be $(ratio "$(sum "$oc" "$ls")" "$ct")"
        echo "$line" | tee -a "$summary"
    done
fi

# keyed LOADTYPE WORD SEED: Upsert (3) or Update (2) of the M records into a table with a primary
# key that holds SEED's records (other values), by the template session (dates auto detect) and the
# plain one, against the bulk recipe (\copy into a temporary table, then one statement).
keyed() {
    local type=$1 word=$2 seed=$3 recipe_sql
    echo
    echo "== $word $m records into a table holding ${seed##*/} (load average $(cut -d' ' -f1-3 /proc/loadavg))"
    for t in key_template key_lorvane key_copy key_xmltable; do
        sql -c "set client_min_messages = warning" -c "drop table if exists $t" -c "create table $t ($columns, primary key (id))"
    done
    date_format="auto detect"
    local s_template
    s_template=$(session key_template "$base.xml" "$type")
    date_format=""
    local s
    s=$(session key_lorvane "$base.xml" "$type")
    if [ "$type" = 3 ]; then
        recipe_sql="insert into key_copy select * from stage on conflict (id) do update set $upsert_set;"
    else
        recipe_sql="update key_copy t set $(echo "$upsert_set" | sed 's/excluded\./s./g') from stage s where t.id = s.id;"
    fi
    : >"$work/times"
    for r in $(seq "$runs"); do
        for t in key_template key_lorvane key_copy key_xmltable; do
            sql -c "truncate $t" -c "\\copy $t ($names) from '$seed.csv' with (format csv)"
        done
        sql -c "vacuum analyze key_template, key_lorvane, key_copy, key_xmltable"
        lorvane_run "$s_template" "$m" template
        lorvane_run "$s" "$m"
        printf '%s\n' "create temp table stage (like key_copy);" \
            "\\copy stage ($names) from '$base.csv' with (format csv)" "$recipe_sql" >"$work/recipe.sql"
        timed copy psql "${psql_args[@]}" -f "$work/recipe.sql"
        if [ $do_xmltable = 1 ] && [ "$type" = 3 ]; then
            timed xmltable psql "${psql_args[@]}" -c "insert into key_xmltable select x.* from $(xmltable "$base.xml")
                on conflict (id) do update set $upsert_set"
        fi
    done
    local dl dc dt same same_template rows
    dl=$(digest key_lorvane)
    dc=$(digest key_copy)
    dt=$(digest key_template)
    same="$([ "$dl" = "$dc" ] && echo yes || echo NO)"
    same_template="$([ "$dt" = "$dc" ] && echo yes || echo NO)"
    if [ $do_xmltable = 1 ] && [ "$type" = 3 ] && [ "$dl" != "$(digest key_xmltable)" ]; then same=NO; fi
    rows=${dc%% *}
    [ "${dl%% *}" = "$rows" ] || same="NO (rows: ${dl%% *})"
    local cw cs ct tw tc ts lw lc ls
    cw=$(best copy 2) cs=$(best copy 4)
    ct=$(sum "$(best copy 3)" "$cs")
    tw=$(best template 2) tc=$(best template 3) ts=$(best template 4)
    line="$word $m, template session (dates auto detect): Lorvane ${tw} s (cpu ${tc} s, server ${ts} s), bulk recipe ${cw} s"
    line+=" (server ${cs} s), ratio wall $(ratio "$tw" "$cw") cpu $(ratio "$(sum "$tc" "$ts")" "$ct") (goal <= 1.50)"
    line+=", same rows: $same_template"
    echo "$line" | tee -a "$summary"
    lw=$(best lorvane 2) lc=$(best lorvane 3) ls=$(best lorvane 4)
    line="$word $m: Lorvane ${lw} s (cpu ${lc} s, server ${ls} s), bulk recipe ${cw} s"
    line+=" (server ${cs} s), ratio wall $(ratio "$lw" "$cw") cpu $(ratio "$(sum "$lc" "$ls")" "$ct") (goal <= 1.50)"
    if [ $do_xmltable = 1 ] && [ "$type" = 3 ]; then
        local xw xs
        xw=$(best xmltable 2) xs=$(best xmltable 4)
        line+=", XMLTABLE ON CONFLICT ${xw} s (server ${xs} s), Lorvane/XMLTABLE wall $(ratio "$lw" "$xw")"
    fi
    line+=", same rows: $same"
    echo "$line" | tee -a "$summary"
}

if [ $do_upsert = 1 ]; then
    m=$upsert_records
    base=$(data "$m")
    keyed 3 Upsert "$(data "$((m / 2))" 1 1 _seed)"
    keyed 2 Update "$(data "$m" 1 1 _old)"
fi

echo
echo "Summary (load average at end: $(cut -d' ' -f1-3 /proc/loadavg)):"
cat "$summary"
