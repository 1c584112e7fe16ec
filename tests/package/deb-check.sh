#!/usr/bin/env bash
# Checks the Debian package in <build> (built there before by cpack): its name, contents and
# dependencies, lintian, the desktop entry and the AppStream file; then installs it with apt,
# runs the installed program (--version, an import of the example session into the test
# PostgreSQL, window mode under Xvfb up to the logon dialog), removes it with apt and checks
# that nothing of it is left and that no other package came or went.
# Usage: deb-check.sh <source> <build>; needs root and LORVANE_TEST_PG* (scripts/test sets them).
set -uo pipefail
top=$1
build=$2
. "$top/scripts/lib/xvfb.sh"

failures=0
fail() { echo "package: FAIL: $*" >&2; failures=$((failures + 1)); }
pass() { echo "package: ok: $*"; }

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
arch=$(dpkg --print-architecture)
deb=$build/lorvane_${version}_${arch}.deb
[ -f "$deb" ] || { fail "$deb was not built"; exit 1; }
if dpkg-query -W -f='${db:Status-Abbrev}' lorvane 2>/dev/null | grep -q '^.i'; then
    fail "a lorvane package is installed already; remove it before the check"
    exit 1
fi

work=$(mktemp -d /tmp/lorvane-deb.XXXXXX)
chmod 755 "$work"
program_pid=""
installed=""
cleanup() {
    [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null
    lorvane_xvfb_stop
    # A failed check must not leave the package behind.
    [ -n "$installed" ] && apt-get purge -y -q lorvane >/dev/null 2>&1
    rm -rf "$work"
}
trap cleanup EXIT

# Contents: what a user of the package expects to find.
dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|' >"$work/contents"
for path in /usr/bin/Lorvane /usr/share/man/man1/Lorvane.1.gz /usr/share/bash-completion/completions/Lorvane \
            /usr/share/applications/com.kestrova.Lorvane.desktop /usr/share/metainfo/com.kestrova.Lorvane.metainfo.xml \
            /usr/share/icons/hicolor/scalable/apps/lorvane.svg /usr/share/doc/lorvane/copyright \
            /usr/share/doc/lorvane/changelog.gz /usr/share/lorvane/help/index.html; do
    grep -qx "$path" "$work/contents" && pass "contains $path" || fail "$path is not in the package"
done

# Dependencies come from the libraries the program links, one per library family.
depends=$(dpkg-deb -f "$deb" Depends)
echo "package: Depends: $depends"
for lib in libqt6core6 libqt6gui6 libqt6widgets6 libqscintilla2-qt6 libpq5 libssh libcurl qt6-qpa-plugins; do
    grep -q "\b$lib" <<<"$depends" && pass "depends on $lib" || fail "no dependency on $lib"
done

# Debian's checkers. lintian refuses nothing as root but says so; its errors fail the check.
if lintian --fail-on error --tag-display-limit 0 "$deb" >"$work/lintian.txt" 2>&1; then
    pass "lintian: no error"
else
    fail "lintian reports errors"
fi
sed 's/^/  lintian: /' "$work/lintian.txt"
mkdir "$work/x"
dpkg-deb -x "$deb" "$work/x"
desktop-file-validate "$work/x/usr/share/applications/com.kestrova.Lorvane.desktop" \
    && pass "desktop-file-validate" || fail "desktop-file-validate"
appstreamcli validate --no-net "$work/x/usr/share/metainfo/com.kestrova.Lorvane.metainfo.xml" \
    && pass "appstreamcli validate" || fail "appstreamcli validate"

# Install with apt as a user would; no other package may be needed on a machine that built it,
# so the list of packages after the removal must equal the one before.
# Only what is on the machine counts: dpkg keeps a purged package's name as "not installed".
package_list() { dpkg-query -W -f='${db:Status-Abbrev} ${Package} ${Version}\n' | grep -v '^.n' | sort; }
package_list >"$work/packages.before"
installed=1
if ! DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "$deb" >"$work/apt.txt" 2>&1; then
    cat "$work/apt.txt" >&2
    fail "apt-get install $deb"
    exit 1
fi
pass "apt-get install ./$(basename "$deb")"

out=$(/usr/bin/Lorvane --version 2>&1)
[ "$out" = "Lorvane $version" ] && pass "Lorvane --version: $out" || fail "Lorvane --version printed \"$out\""

# The installed program imports the example session into a table of the test server.
mkdir -p "$work/run/config" "$work/run/home"
cp -r "$top/examples/." "$work/run/"
logon=(server="$LORVANE_TEST_PGHOST" port="$LORVANE_TEST_PGPORT" database="$LORVANE_TEST_PGDATABASE"
       username="$LORVANE_TEST_PGUSER" password="$LORVANE_TEST_PGPASSWORD")
psql_run() {
    PGPASSWORD=$LORVANE_TEST_PGPASSWORD psql -h "$LORVANE_TEST_PGHOST" -p "$LORVANE_TEST_PGPORT" \
        -U "$LORVANE_TEST_PGUSER" -d "$LORVANE_TEST_PGDATABASE" -v ON_ERROR_STOP=1 -qtA "$@"
}
psql_run -c "set client_min_messages = warning" -c "drop table if exists public.books" >/dev/null
(
    cd "$work/run" && export HOME="$work/run/home" XDG_CONFIG_HOME="$work/run/config"
    /usr/bin/Lorvane sql=books.sql logfile="$work/run/sql.log" "${logon[@]}" &&
    /usr/bin/Lorvane session=books.xif logfile="$work/run/import.log" "${logon[@]}"
) >"$work/run/out.txt" 2>&1
status=$?
rows=$(psql_run -c "select string_agg(id, ',' order by id) from public.books" 2>&1)
if [ "$status" = 0 ] && [ "$rows" = "bk101,bk102,bk103" ]; then
    pass "import of examples/books.xif: rows $rows"
else
    fail "import of examples/books.xif: exit status $status, rows \"$rows\""
    cat "$work/run/out.txt" "$work/run/import.log" >&2 2>/dev/null
fi
psql_run -c "set client_min_messages = warning" -c "drop table if exists public.books" >/dev/null

# Window mode on a real X server: the main window opens and asks for a logon.
if lorvane_xvfb_start "$work/xvfb.log"; then
    mkdir -p "$work/gui/home" "$work/gui/config" "$work/gui/runtime"
    chmod 700 "$work/gui/runtime"
    env -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY HOME="$work/gui/home" XDG_CONFIG_HOME="$work/gui/config" \
        XDG_DATA_HOME="$work/gui/home" XDG_RUNTIME_DIR="$work/gui/runtime" \
        /usr/bin/Lorvane >"$work/gui/out.txt" 2>&1 &
    program_pid=$!
    # Waits for the dialog's window; the bound only keeps a broken start from hanging the suite.
    if timeout 180 xdotool search --sync --onlyvisible --name '^Logon - Lorvane$' >/dev/null 2>&1; then
        pass "window mode: the logon dialog is up"
        mkdir -p "$build/screenshots"
        import -window root "$build/screenshots/package-installed-logon.png" 2>/dev/null || true
    else
        fail "window mode: no logon dialog"
        cat "$work/gui/out.txt" >&2
    fi
    kill "$program_pid" 2>/dev/null
    wait "$program_pid" 2>/dev/null
    program_pid=""
    lorvane_xvfb_stop
else
    fail "no X display for the window check"
fi

# Removal: the package, its files and its folders are gone, and the package list is as before.
DEBIAN_FRONTEND=noninteractive apt-get purge -y -q lorvane >"$work/apt.txt" 2>&1 || { cat "$work/apt.txt" >&2; fail "apt-get purge lorvane"; }
installed=""
if dpkg-query -W -f='${db:Status-Abbrev}' lorvane 2>/dev/null | grep -q '^.[^n]'; then
    fail "dpkg still knows lorvane: $(dpkg-query -W -f='${db:Status-Abbrev}' lorvane)"
fi
left=""
while read -r path; do
    [ "$path" = / ] && continue
    path=${path%/}
    # Folders shared with other packages (/usr/bin, /usr/share/man...) stay; everything of ours goes.
    if [ -e "$path" ] && { [ ! -d "$path" ] || [[ "${path,,}" == *lorvane* ]]; }; then left="$left $path"; fi
done <"$work/contents"
[ -z "$left" ] && pass "nothing of the package is left" || fail "left after removal:$left"
package_list >"$work/packages.after"
if diff "$work/packages.before" "$work/packages.after" >"$work/packages.diff"; then
    pass "the installed packages are as before"
else
    fail "the installed packages changed:"
    cat "$work/packages.diff" >&2
fi

[ "$failures" = 0 ] && echo "package: all checks passed" || echo "package: $failures check(s) failed" >&2
[ "$failures" = 0 ]
