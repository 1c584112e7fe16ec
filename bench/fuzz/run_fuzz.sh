#!/bin/sh
# Builds the XML parser fuzz target (the CMake target xml_fuzzer: clang with libFuzzer and the
# address and undefined-behaviour sanitizers) and runs it for long.
#   bench/fuzz/run_fuzz.sh [SECONDS] [extra libFuzzer options...]
# Needs clang-14 and libclang-rt-14-dev (scripts/lib/deps.sh installs them). Crashes, leaks and
# slow inputs land in $OUT/artifacts; the corpus grows in $OUT/corpus (seeded from
# tests/data/xml). OUT defaults to build-fuzz/, the CMake build folder BUILD to build/.
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
seconds=${1:-600}
[ $# -gt 0 ] && shift
out=${OUT:-$root/build-fuzz}
build=${BUILD:-$root/build}
mkdir -p "$out/corpus" "$out/artifacts"
[ -f "$build/CMakeCache.txt" ] || cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target xml_fuzzer
bin="$build/bench/fuzz/bin/xml_fuzzer"
[ -x "$bin" ] || { echo "no fuzz target: apt-get install clang-14 libclang-rt-14-dev, then configure again" >&2; exit 1; }
# Seeds: the shipped XML fixtures, each behind a block-size byte.
if [ -d "$root/tests/data/xml" ]; then
    for f in "$root"/tests/data/xml/*; do
        [ -f "$f" ] || continue
        seed="$out/corpus/seed_$(basename "$f")"
        [ -f "$seed" ] || { printf '\000'; cat "$f"; } >"$seed"
    done
fi
# Generated seeds of the shapes small fixtures never reach: more attributes than a 16-bit count
# holds, thousands of children and runs, deep nesting, feeds full of CDATA, comments and
# instructions, bytes that are not UTF-8, and a file cut inside a record.
gen() { seed="$out/corpus/seed_gen_$1"; shift; [ -f "$seed" ] || { printf '\000'; LC_ALL=C awk "$@"; } >"$seed"; }
gen attributes_70000 'BEGIN { printf "<r><e"; for (i = 0; i < 70000; i++) printf " a"; print "><c/>t</e></r>" }'
gen attributes_quoted 'BEGIN { printf "<r"; for (i = 0; i < 66000; i++) printf " b=\"\""; print "/>" }'
gen children_runs 'BEGIN { printf "<r>"; for (i = 0; i < 3000; i++) printf "<%s>%d</%s>", (i % 7 ? "a" : "b"), i, (i % 7 ? "a" : "b"); print "<c/></r>" }'
gen deep 'BEGIN { for (i = 0; i < 5000; i++) printf "<d%d k=\"%d\">", i % 10, i; printf "x"; for (i = 4999; i >= 0; i--) printf "</d%d>", i % 10; print "" }'
gen feed 'BEGIN { printf "<?xml version=\"1.0\"?><rss><channel>"; for (i = 0; i < 200; i++) printf "<item><title><![CDATA[t %d <b>]]></title><d>x<!-- c --><?pi %d?></d><g><![CDATA[]]></g></item>", i, i; print "</channel></rss>" }'
gen bad_bytes 'BEGIN { printf "<r>"; for (i = 0; i < 500; i++) printf "<v a=\"%c\">%c%c\303\251%c</v>", 192 + i % 64, 128 + i % 128, 237, 255; print "</r>" }'
gen cut 'BEGIN { printf "<list>"; for (i = 0; i < 400; i++) printf "<rec id=\"%d\"><v>%d</v><w><![CDATA[%d]]></w></rec>", i, i, i; printf "<rec id=\"x\"><v>" }'
cd "$out"
# Inputs up to 512 KiB, so the generated shapes and their mutations stay in reach.
exec "$bin" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=524288 \
    -artifact_prefix="$out/artifacts/" "$@" "$out/corpus"
