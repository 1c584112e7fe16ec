# Installs the Debian packages the build, the tests and the demo need, when any is missing.
LORVANE_PACKAGES="cmake ninja-build g++ pkg-config qt6-base-dev libqscintilla2-qt6-dev libpq-dev libssh-dev
libcurl4-openssl-dev postgresql-15 postgresql-client openssh-server openssh-client cron ca-certificates
util-linux passwd procps xvfb xdotool python3-pyatspi at-spi2-core dbus dbus-daemon imagemagick fonts-dejavu-core clang-14 libclang-rt-14-dev
dpkg-dev file lintian desktop-file-utils appstream
iso-codes shared-mime-info xkb-data iproute2 pgbouncer"

lorvane_install_deps() {
    local missing=""
    for p in $LORVANE_PACKAGES; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
    done
    [ -z "$missing" ] && return 0
    if [ "$(id -u)" != 0 ]; then
        echo "missing packages:$missing (run as root to install them)" >&2
        return 1
    fi
    echo "installing:$missing"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -q
    # shellcheck disable=SC2086
    apt-get install -y -q --no-install-recommends $missing
}

# lorvane_build <source> <build> [-Dname=value...] [target...]: configures (with the -D options
# given), then builds the targets (all by default).
lorvane_build() {
    local top=$1 build=$2
    shift 2
    local options=()
    while [ $# -gt 0 ] && [ "${1#-D}" != "$1" ]; do
        options+=("$1")
        shift
    done
    cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${options[@]}" >/dev/null
    if [ $# -gt 0 ]; then
        cmake --build "$build" -j "$(nproc)" --target "$@"
    else
        cmake --build "$build" -j "$(nproc)"
    fi
}
