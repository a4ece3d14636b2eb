# Sourced by the scripts that need a real X server of their own.
# start_xvfb WORKDIR [WIDTHxHEIGHT]: starts Xvfb on a free display with no
# window manager (1024x768 unless given), exports DISPLAY and sets xvfb_pid
# for the caller's cleanup.
start_xvfb() {
    local work=$1 size=${2:-1024x768} display=""
    exec 3<> "$work/displayfd"
    Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp > "$work/xvfb.log" 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 100); do
        display=$(head -n1 "$work/displayfd" 2> /dev/null || true)
        [ -n "$display" ] && break
        sleep 0.05
    done
    [ -n "$display" ] || { echo "Xvfb did not start" >&2; return 1; }
    export DISPLAY=":$display"
}

# click_at X Y: a real click at that point of the screen, once the pointer
# is there. xdotool's --sync waits for the pointer to leave where it was,
# which never happens when it is at the point already: a second click on
# the same control stalled for 15 s.
click_at() {
    local X Y SCREEN WINDOW
    eval "$(xdotool getmouselocation --shell)"
    if [ "$X,$Y" != "$1,$2" ]; then xdotool mousemove --sync "$1" "$2"; fi
    xdotool click 1
}
