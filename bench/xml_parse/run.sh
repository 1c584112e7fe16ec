#!/bin/sh
# Builds the XML parse benchmark (from the parser's own sources, with the flags of a release
# build) and runs it.
#   bench/xml_parse/run.sh [--size-mb N] [--file PATH] [--runs N]
# OUT selects where the binary goes (default: build-bench); xmllint comes from libxml2-utils.
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
out=${OUT:-$root/build-bench}
command -v xmllint >/dev/null || { echo "xmllint missing: apt-get install libxml2-utils" >&2; exit 1; }
mkdir -p "$out"
src="$root/src"
sources="$src/source/xml_document.cpp $src/source/xml_parser.cpp $src/source/xml_decoder.cpp
         $src/source/xml_storage.cpp $src/source/code_page_names.cpp $src/source/text_file.cpp
         $src/source/text_encoding.cpp $src/platform/code_pages.cpp $src/platform/error.cpp
         $src/platform/strings.cpp $src/platform/utf8.cpp $src/app/log.cpp $src/source/xml_record_stream.cpp
         $src/source/read_progress.cpp"
bin="$out/xml_parse_bench"
if [ ! -x "$bin" ] || [ -n "$(find $sources "$root/bench/xml_parse/xml_parse_bench.cpp" -newer "$bin" 2>/dev/null)" ]; then
    # shellcheck disable=SC2086,SC2046
    g++ -std=c++20 -O2 -g -DNDEBUG -DQT_NO_DEBUG -fPIC -I"$src" $(pkg-config --cflags Qt6Core) \
        "$root/bench/xml_parse/xml_parse_bench.cpp" $sources $(pkg-config --libs Qt6Core) -o "$bin"
fi
exec "$bin" "$@"
