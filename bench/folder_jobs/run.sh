#!/bin/bash
# Loads one folder of generated record files with jobs=1, 2 and 4, first over the plain loopback,
# then from a network namespace whose link to the server has an added delay (tc netem, or the
# relay's own where the kernel has no netem), and
# prints the wall time of each run and its speed-up over jobs=1 on the same path. Every run must
# leave the same rows in the table.
#   bench/folder_jobs/run.sh [--files 20] [--records 5000] [--delay-ms 5] [--runs 3] [--jobs "1 2 4"]
#                            [--no-build]
# Needs root (the namespace, the link and its delay), iproute2 (ip, tc) and python3. The namespace, its
# link and the relay to the server are removed again on exit. BUILD_DIR selects the build folder.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD_DIR:-$root/build}
case $build in /*) ;; *) build=$root/$build ;; esac
files=20 records=5000 delay=5 runs=3 jobs_list="1 2 4" do_build=1
while [ $# -gt 0 ]; do
    case $1 in
    --files) files=$2; shift ;;
    --records) records=$2; shift ;;
    --delay-ms) delay=$2; shift ;;
    --runs) runs=$2; shift ;;
    --jobs) jobs_list=$2; shift ;;
    --no-build) do_build=0 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
    esac
    shift
done
[ "$(id -u)" = 0 ] || { echo "needs root: it makes a network namespace" >&2; exit 1; }
command -v ip >/dev/null && command -v tc >/dev/null || { echo "needs iproute2 (ip, tc)" >&2; exit 1; }

if [ $do_build = 1 ]; then
    [ -f "$build/build.ninja" ] || cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build "$build" --target Lorvane -j2 >/dev/null
fi
lorvane=$build/Lorvane
[ -x "$lorvane" ] || { echo "no program at $lorvane" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/lorvane-bench-jobs.XXXXXX")
chmod 755 "$work"
ns=lvjobs$$
host_if=lvj$$h ns_if=lvj$$n
host_ip=10.213.0.1 ns_ip=10.213.0.2
relay_pid=""

. "$root/scripts/lib/services.sh"
cleanup() {
    [ -n "$relay_pid" ] && kill "$relay_pid" 2>/dev/null || true
    ip netns del "$ns" 2>/dev/null || true
    ip link del "$host_if" 2>/dev/null || true
    lorvane_services_stop
    rm -rf "$work"
}
trap cleanup EXIT INT TERM
lorvane_pg_start
port=$LORVANE_TEST_PGPORT
export PGPASSWORD=$LORVANE_TEST_PGPASSWORD
sql() { PGOPTIONS="-c client_min_messages=warning" psql -X -q -At -v ON_ERROR_STOP=1 -h 127.0.0.1 -p "$port" -U "$LORVANE_TEST_PGUSER" -d "$LORVANE_TEST_PGDATABASE" -c "$1"; }

# The folder: files of records id, name, price, day.
python3 - "$work/in" "$files" "$records" <<'PY'
import os, sys
folder, files, records = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
os.makedirs(folder, exist_ok=True)
for f in range(files):
    with open(os.path.join(folder, "f%03d.xml" % f), "w") as out:
        out.write('<?xml version="1.0" encoding="UTF-8"?>\n<items>\n')
        for r in range(records):
            i = f * records + r
            out.write("  <item><id>%d</id><name>item %d</name><price>%d.%02d</price><day>2024-%02d-%02d</day></item>\n"
                      % (i, i, i % 1000, i % 100, i % 12 + 1, i % 28 + 1))
        out.write("</items>\n")
PY
cat >"$work/items.xin" <<EOF
[Load]
ConvertType=XmlSetToTable
DataFolder=$work/in
Recursive=0
Filter=*.xml
DataItem=<items>|<item>
Sublevel=1
DestSchema=public
DestTable=bench_jobs
LoadType=0
ErrorsToAllow=0
EOF
reset_table() {
    sql "drop table if exists bench_jobs; create table bench_jobs (id int primary key, name text, price numeric(8,2), day date)"
}

# The delayed path: a namespace linked to this one by a veth pair, and a relay here from the
# link's address to the server on the loopback.
ip netns add "$ns"
ip link add "$host_if" type veth peer name "$ns_if"
ip link set "$ns_if" netns "$ns"
ip addr add "$host_ip/30" dev "$host_if"
ip link set "$host_if" up
ip netns exec "$ns" ip addr add "$ns_ip/30" dev "$ns_if"
ip netns exec "$ns" ip link set "$ns_if" up
ip netns exec "$ns" ip link set lo up
half=$(awk -v d="$delay" 'BEGIN { printf "%.3f", d / 2 }')
# The delay is the kernel's (netem on both ends of the link) where it has netem; a kernel without
# it (no sch_netem) gets the same delay from the relay, which holds every chunk half the round
# trip in each direction, in order.
relay_delay=0
if tc qdisc add dev "$host_if" root netem delay "${half}ms" 2>/dev/null &&
    ip netns exec "$ns" tc qdisc add dev "$ns_if" root netem delay "${half}ms" 2>/dev/null; then
    how="tc netem on the link"
else
    tc qdisc del dev "$host_if" root 2>/dev/null || true
    relay_delay=$half
    how="the relay (this kernel has no netem)"
fi
python3 - "$host_ip" "$port" "$port" "$relay_delay" <<'PY' &
import asyncio, sys, time
listen_ip, listen_port, target_port = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
delay = float(sys.argv[4]) / 1000.0
async def pipe(r, w):
    queue = asyncio.Queue()
    async def send():
        while True:
            due, data = await queue.get()
            if data is None:
                break
            wait = due - time.monotonic()
            if wait > 0:
                await asyncio.sleep(wait)
            w.write(data)
            await w.drain()
        w.close()
    sender = asyncio.ensure_future(send())
    try:
        while data := await r.read(65536):
            await queue.put((time.monotonic() + delay, data))
    finally:
        await queue.put((0, None))
        await sender
async def serve(cr, cw):
    sr, sw = await asyncio.open_connection("127.0.0.1", target_port)
    await asyncio.gather(pipe(cr, sw), pipe(sr, cw), return_exceptions=True)
async def main():
    server = await asyncio.start_server(serve, listen_ip, listen_port)
    async with server:
        await server.serve_forever()
asyncio.run(main())
PY
relay_pid=$!
for i in $(seq 50); do
    ip netns exec "$ns" bash -c "echo > /dev/tcp/$host_ip/$port" 2>/dev/null && break
    sleep 0.1
done
# The round trip through the link as the program sees it: the server's answer to an SSL request.
rtt=$(ip netns exec "$ns" python3 -c "
import socket, struct, time
best = 1e9
for _ in range(5):
    s = socket.create_connection(('$host_ip', $port))
    t = time.perf_counter(); s.sendall(struct.pack('!ii', 8, 80877103)); s.recv(1)
    best = min(best, time.perf_counter() - t); s.close()
print('%.1f' % (best * 1000))")

# run PATH JOBS: one timed load; prints the seconds.
run() {
    local path=$1 jobs=$2 server=127.0.0.1 prefix=()
    if [ "$path" = delayed ]; then server=$host_ip; prefix=(ip netns exec "$ns"); fi
    reset_table
    local start end
    start=$(date +%s.%N)
    "${prefix[@]}" "$lorvane" "session=$work/items.xin" "jobs=$jobs" quiet=1 "server=$server" "port=$port" \
        "database=$LORVANE_TEST_PGDATABASE" "username=$LORVANE_TEST_PGUSER" 2>"$work/err" ||
        { cat "$work/err" >&2; exit 1; }
    end=$(date +%s.%N)
    local rows sum
    rows=$(sql "select count(*) from bench_jobs")
    sum=$(sql "select md5(string_agg(id || name || price || day, ',' order by id)) from bench_jobs")
    [ "$rows" = $((files * records)) ] || { echo "jobs=$jobs on $path: $rows rows, not $((files * records))" >&2; exit 1; }
    if [ -z "${reference:-}" ]; then reference=$sum; fi
    [ "$sum" = "$reference" ] || { echo "jobs=$jobs on $path: other rows than the first run" >&2; exit 1; }
    awk -v s="$start" -v e="$end" 'BEGIN { printf "%.3f", e - s }'
}

echo "$files files of $records records; delayed link: ${delay} ms round trip added by $how (measured: ${rtt} ms); best of $runs"
printf "%-10s %5s %9s %9s\n" path jobs seconds speed-up
for path in loopback delayed; do
    base=""
    for jobs in $jobs_list; do
        best=""
        for r in $(seq "$runs"); do
            t=$(run "$path" "$jobs")
            if [ -z "$best" ] || awk -v a="$t" -v b="$best" 'BEGIN { exit !(a < b) }'; then best=$t; fi
        done
        [ -n "$base" ] || base=$best
        printf "%-10s %5s %9s %8sx\n" "$path" "$jobs" "$best" "$(awk -v b="$base" -v t="$best" 'BEGIN { printf "%.2f", b / t }')"
    done
done
