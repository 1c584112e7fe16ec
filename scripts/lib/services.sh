# Throwaway PostgreSQL cluster and loopback sshd for tests and the demo.
# Each start function exports LORVANE_TEST_* coordinates; lorvane_services_stop undoes everything.

# Exported: tests that need a server of their own make it with the same binaries.
export LORVANE_PG_BIN=${LORVANE_PG_BIN:-/usr/lib/postgresql/15/bin}
LORVANE_SERVICES_DIR=""

lorvane_free_port() {
    python3 - <<'PY' 2>/dev/null || echo $((20000 + RANDOM % 20000))
import socket
s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()
PY
}

lorvane_as_postgres() {
    if [ "$(id -u)" = 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}

lorvane_services_dir() {
    if [ -z "$LORVANE_SERVICES_DIR" ]; then
        # Not under /root: the postgres user must be able to reach it.
        LORVANE_SERVICES_DIR=$(mktemp -d /tmp/lorvane-services.XXXXXX)
        chmod 755 "$LORVANE_SERVICES_DIR"
    fi
}

lorvane_pg_start() {
    lorvane_services_dir
    local dir=$LORVANE_SERVICES_DIR/pg port
    port=$(lorvane_free_port)
    mkdir -p "$dir/data" "$dir/sock"
    [ "$(id -u)" = 0 ] && chown -R postgres:postgres "$dir"
    chmod 700 "$dir/data"
    lorvane_as_postgres "$LORVANE_PG_BIN/initdb" -D "$dir/data" -U postgres -A trust -E UTF8 --locale=C.UTF-8 >"$dir/initdb.log" 2>&1 \
        || { cat "$dir/initdb.log" >&2; return 1; }
    # Password logons over TCP for the test role; the superuser keeps the private socket.
    cat >"$dir/data/pg_hba.conf" <<HBA
local all postgres trust
local all all scram-sha-256
host all all 127.0.0.1/32 scram-sha-256
HBA
    lorvane_as_postgres "$LORVANE_PG_BIN/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
        -o "-k $dir/sock -p $port -c listen_addresses=127.0.0.1 -c fsync=off -c synchronous_commit=off -c full_page_writes=off -c TimeZone=UTC -c max_connections=100" \
        start >/dev/null || { cat "$dir/server.log" >&2; return 1; }
    LORVANE_PG_PASSWORD="pw-$(od -An -N6 -tx1 /dev/urandom | tr -d ' \n')"
    lorvane_as_postgres "$LORVANE_PG_BIN/psql" -h "$dir/sock" -p "$port" -U postgres -d postgres -q -v ON_ERROR_STOP=1 \
        -c "CREATE ROLE lorvane_test LOGIN PASSWORD '$LORVANE_PG_PASSWORD' CREATEDB" \
        -c "CREATE DATABASE lorvane_test OWNER lorvane_test" >/dev/null
    export LORVANE_TEST_PGHOST=127.0.0.1 LORVANE_TEST_PGPORT=$port LORVANE_TEST_PGUSER=lorvane_test
    export LORVANE_TEST_PGPASSWORD=$LORVANE_PG_PASSWORD LORVANE_TEST_PGDATABASE=lorvane_test LORVANE_TEST_PGSOCKET=$dir/sock
    LORVANE_PG_DIR=$dir
    # Poolers in front of it, one per pooling mode, for the tests of runs behind a pooler.
    if [ -x "$LORVANE_PGBOUNCER" ]; then
        lorvane_pgbouncer_start transaction LORVANE_TEST_PGBOUNCER_TRANSACTION_PORT || return 1
        lorvane_pgbouncer_start statement LORVANE_TEST_PGBOUNCER_STATEMENT_PORT || return 1
    fi
}

LORVANE_PGBOUNCER=${LORVANE_PGBOUNCER:-/usr/sbin/pgbouncer}
LORVANE_PGBOUNCER_DIRS=""

# lorvane_pgbouncer_start MODE VAR: a pgbouncer on loopback in pool mode MODE in front of the test
# server, for the test role and database; exports VAR as its port. Two server connections at most,
# so that clients share them as they do behind a busy pooler.
lorvane_pgbouncer_start() {
    local mode=$1 dir=$LORVANE_SERVICES_DIR/pgbouncer-$1 port i
    port=$(lorvane_free_port)
    mkdir -p "$dir"
    printf '"%s" "%s"\n' "$LORVANE_TEST_PGUSER" "$LORVANE_PG_PASSWORD" >"$dir/userlist.txt"
    cat >"$dir/pgbouncer.ini" <<INI
[databases]
$LORVANE_TEST_PGDATABASE = host=127.0.0.1 port=$LORVANE_TEST_PGPORT dbname=$LORVANE_TEST_PGDATABASE
[pgbouncer]
listen_addr = 127.0.0.1
listen_port = $port
unix_socket_dir =
auth_type = scram-sha-256
auth_file = $dir/userlist.txt
pool_mode = $mode
default_pool_size = 2
max_client_conn = 200
logfile = $dir/pgbouncer.log
pidfile = $dir/pgbouncer.pid
INI
    chmod 600 "$dir/userlist.txt"
    [ "$(id -u)" = 0 ] && chown -R postgres:postgres "$dir"
    lorvane_as_postgres "$LORVANE_PGBOUNCER" -d "$dir/pgbouncer.ini" >"$dir/start.log" 2>&1 \
        || { cat "$dir/start.log" "$dir/pgbouncer.log" >&2; return 1; }
    for i in $(seq 100); do
        (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
        sleep 0.1
    done
    LORVANE_PGBOUNCER_DIRS="$LORVANE_PGBOUNCER_DIRS $dir"
    export "$2=$port"
}

lorvane_pgbouncer_stop() {
    local dir
    for dir in $LORVANE_PGBOUNCER_DIRS; do
        [ -f "$dir/pgbouncer.pid" ] && kill "$(cat "$dir/pgbouncer.pid")" 2>/dev/null || true
    done
    LORVANE_PGBOUNCER_DIRS=""
}

lorvane_pg_stop() {
    lorvane_pgbouncer_stop
    [ -n "${LORVANE_PG_DIR:-}" ] && [ -d "$LORVANE_PG_DIR/data" ] || return 0
    lorvane_as_postgres "$LORVANE_PG_BIN/pg_ctl" -D "$LORVANE_PG_DIR/data" -m immediate -w stop >/dev/null 2>&1 || true
    LORVANE_PG_DIR=""
}

# Accounts made for this run only (two runs on one machine never share one); removed on stop.
LORVANE_ACCOUNTS=""

# lorvane_make_account VAR PREFIX: creates a fresh account PREFIX-<random> and sets VAR to its name.
lorvane_make_account() {
    local name
    name="$2-$(od -An -N4 -tx1 /dev/urandom | tr -d ' \n')"
    useradd -m -s /bin/sh "$name" || return 1
    LORVANE_ACCOUNTS="$LORVANE_ACCOUNTS $name"
    printf -v "$1" '%s' "$name"
}

lorvane_remove_accounts() {
    local name
    for name in $LORVANE_ACCOUNTS; do
        crontab -r -u "$name" 2>/dev/null || true
        userdel -r -f "$name" 2>/dev/null || true
    done
    LORVANE_ACCOUNTS=""
}

lorvane_sshd_start() {
    [ "$(id -u)" = 0 ] || { echo "sshd tests need root; skipped" >&2; return 0; }
    lorvane_services_dir
    local dir=$LORVANE_SERVICES_DIR/sshd port password
    port=$(lorvane_free_port)
    mkdir -p "$dir" /run/sshd
    chmod 755 /run/sshd
    ssh-keygen -q -t ed25519 -N '' -f "$dir/host_key" >/dev/null
    lorvane_make_account LORVANE_SSH_USER lvssh || return 1
    password="ssh-$(od -An -N6 -tx1 /dev/urandom | tr -d ' \n')"
    echo "$LORVANE_SSH_USER:$password" | chpasswd
    usermod -U "$LORVANE_SSH_USER" 2>/dev/null || true
    cat >"$dir/sshd_config" <<CFG
Port $port
ListenAddress 127.0.0.1
HostKey $dir/host_key
PidFile $dir/sshd.pid
UsePAM no
PasswordAuthentication yes
KbdInteractiveAuthentication no
PermitRootLogin no
AllowUsers $LORVANE_SSH_USER
AllowTcpForwarding yes
StrictModes no
LogLevel ERROR
CFG
    /usr/sbin/sshd -f "$dir/sshd_config" -E "$dir/sshd.log" || { cat "$dir/sshd.log" >&2; return 1; }
    export LORVANE_TEST_SSH_HOST=127.0.0.1 LORVANE_TEST_SSH_PORT=$port LORVANE_TEST_SSH_USER=$LORVANE_SSH_USER
    export LORVANE_TEST_SSH_PASSWORD=$password LORVANE_TEST_SSH_HOSTKEY=$dir/host_key.pub
    LORVANE_SSHD_DIR=$dir
}

lorvane_sshd_stop() {
    [ -n "${LORVANE_SSHD_DIR:-}" ] && [ -f "$LORVANE_SSHD_DIR/sshd.pid" ] || return 0
    kill "$(cat "$LORVANE_SSHD_DIR/sshd.pid")" 2>/dev/null || true
    LORVANE_SSHD_DIR=""
}

lorvane_services_stop() {
    lorvane_pg_stop
    lorvane_sshd_stop
    lorvane_remove_accounts
    if [ -n "$LORVANE_SERVICES_DIR" ]; then
        rm -rf "$LORVANE_SERVICES_DIR"
        LORVANE_SERVICES_DIR=""
    fi
}
