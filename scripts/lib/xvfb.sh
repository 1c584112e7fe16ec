# lorvane_xvfb_start <log> [first display]: starts Xvfb on a display nobody uses and exports
# DISPLAY; LORVANE_XVFB_PID names the server for lorvane_xvfb_stop.
LORVANE_XVFB_PID=""

lorvane_xvfb_start() {
    local log=$1 first=${2:-141} n
    # Another helper may take the same number at the same moment, so a server that does not come
    # up sends us on to the next number. Ready once a client gets through, not when the socket
    # appears: on a busy machine the server takes a while after that.
    for n in $(seq "$first" $((first + 49))); do
        if [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; then continue; fi
        # -noreset: by default the server resets whenever its last client leaves (our readiness
        # probe, say), and a client that connects during the reset is turned away.
        Xvfb ":$n" -screen 0 1280x900x24 -nolisten tcp -noreset >"$log" 2>&1 &
        LORVANE_XVFB_PID=$!
        for _ in $(seq 150); do
            kill -0 "$LORVANE_XVFB_PID" 2>/dev/null || break
            if [ -e "/tmp/.X11-unix/X$n" ] && DISPLAY=":$n" xdotool getdisplaygeometry >/dev/null 2>&1; then
                export DISPLAY=":$n"
                return 0
            fi
            sleep 0.1
        done
        kill "$LORVANE_XVFB_PID" 2>/dev/null
        wait "$LORVANE_XVFB_PID" 2>/dev/null
        LORVANE_XVFB_PID=""
    done
    echo "no free X display" >&2
    return 1
}

lorvane_xvfb_stop() {
    [ -n "$LORVANE_XVFB_PID" ] || return 0
    kill "$LORVANE_XVFB_PID" 2>/dev/null || true
    wait "$LORVANE_XVFB_PID" 2>/dev/null || true
    LORVANE_XVFB_PID=""
}
