#!/bin/bash
# Drives the program itself with seeded real X input (xdotool, through XTest) on a
# private X server: keys, clicks and drags on the timeline, media bin clips opened in
# the Source player while the timeline plays, layouts switched, and each run ended by
# SIGTERM while an autosave is under way. Meant for the sanitizer build; a sanitizer
# report, a crash or a hang is kept in the output folder and counted.
#   bench/xdrive.sh [--minutes N] [--seed S] [--program PATH] [--out DIR]
set -u
minutes=30
seed=1
root=$(cd "$(dirname "$0")/.." && pwd)
program=$root/build-asan/qovra
out=
while [ $# -gt 0 ]; do
    case "$1" in
    --minutes) minutes=$2; shift 2 ;;
    --seed) seed=$2; shift 2 ;;
    --program) program=$2; shift 2 ;;
    --out) out=$2; shift 2 ;;
    *) echo "usage: $0 [--minutes N] [--seed S] [--program PATH] [--out DIR]" >&2; exit 2 ;;
    esac
done
[ -x "$program" ] || { echo "no program at $program (build it with tools/sanitize.sh)" >&2; exit 2; }
for tool in xdotool Xvfb ffmpeg; do
    command -v "$tool" >/dev/null || { echo "$tool is missing" >&2; exit 2; }
done
out=${out:-$(mktemp -d "${TMPDIR:-/tmp}/xdrive-out.XXXXXX")}
mkdir -p "$out"
work=$(mktemp -d "${TMPDIR:-/tmp}/xdrive.XXXXXX")
RANDOM=$seed

xpid=
qpid=
cleanup() {
    [ -n "$qpid" ] && kill -KILL "$qpid" 2>/dev/null
    [ -n "$xpid" ] && kill "$xpid" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

log() { echo "$(date -u +%H:%M:%S) $*" | tee -a "$out/xdrive.log"; }

# A display of its own; the server writes the number it took.
Xvfb -displayfd 3 -screen 0 1600x1000x24 +extension GLX +render -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xpid=$!
for _ in $(seq 300); do [ -s "$work/display" ] && break; sleep 0.1; done
display=$(head -n1 "$work/display")
[ -n "$display" ] || { echo "the X server did not start" >&2; exit 1; }
export DISPLAY=:$display

for n in 1 2 3; do
    ffmpeg -loglevel error -y -f lavfi -i "testsrc2=size=640x360:rate=25:duration=$((6 + n * 2))" \
        -f lavfi -i "sine=frequency=$((220 * n)):duration=$((6 + n * 2))" \
        -c:v libx264 -preset ultrafast -c:a aac -shortest "$work/clip$n.mp4" || exit 1
done

rnd() { echo $(( $1 + RANDOM % ($2 - $1 + 1) )); }

# Window geometry, for input in fractions of the window.
win=
wx=0; wy=0; ww=1600; wh=1000
find_window() {
    local id best=
    for id in $(xdotool search --pid "$qpid" --onlyvisible 2>/dev/null); do
        eval "$(xdotool getwindowgeometry --shell "$id" 2>/dev/null)" || continue
        if [ "${WIDTH:-0}" -ge 800 ]; then best=$id; wx=$X; wy=$Y; ww=$WIDTH; wh=$HEIGHT; fi
    done
    win=$best
    [ -n "$win" ]
}
at() { # fx fy in thousandths of the window
    echo $(( wx + ww * $1 / 1000 )) $(( wy + wh * $2 / 1000 ))
}
pace() { sleep "0.$(rnd 05 40)"; }

# A dialog or menu left open takes the keys: close it and come back to the window.
close_others() {
    local id
    for id in $(xdotool search --pid "$qpid" --onlyvisible 2>/dev/null); do
        [ "$id" = "$win" ] && continue
        xdotool windowfocus "$id" key Escape 2>/dev/null
    done
    xdotool windowfocus "$win" 2>/dev/null
}

keys=(space space l k j a a b v s z x ctrl+z ctrl+z ctrl+y Home End Left Right Page_Down Page_Up
      i o plus minus 0 1 2 3 ctrl+Return ctrl+d ctrl+i ctrl+a Up Down)
step() {
    local what x1 y1 x2 y2 i
    what=$(rnd 0 99)
    if [ "$what" -lt 40 ]; then
        xdotool key "${keys[$(rnd 0 $((${#keys[@]} - 1)))]}"
    elif [ "$what" -lt 55 ]; then
        read -r x1 y1 < <(at "$(rnd 100 980)" "$(rnd 680 940)")
        xdotool mousemove "$x1" "$y1" click 1
    elif [ "$what" -lt 70 ]; then
        # A drag on the timeline: press, move in steps, release.
        read -r x1 y1 < <(at "$(rnd 100 900)" "$(rnd 680 940)")
        read -r x2 y2 < <(at "$(rnd 100 980)" "$(rnd 680 940)")
        xdotool mousemove "$x1" "$y1" mousedown 1
        for i in 1 2 3 4 5 6; do
            xdotool mousemove $(( x1 + (x2 - x1) * i / 6 )) $(( y1 + (y2 - y1) * i / 6 ))
            sleep 0.03
        done
        xdotool mouseup 1
    elif [ "$what" -lt 85 ]; then
        # The timeline plays, then a media bin clip opens in the Source player.
        read -r x1 y1 < <(at "$(rnd 100 980)" 690)
        xdotool mousemove "$x1" "$y1" click 1
        xdotool key space
        sleep "0.$(rnd 2 9)"
        read -r x2 y2 < <(at "$(rnd 90 300)" "$(rnd 110 290)")
        xdotool mousemove "$x2" "$y2" click --repeat 2 --delay 80 1
    elif [ "$what" -lt 92 ]; then
        xdotool key "alt+$(rnd 1 6)"
    else
        read -r x1 y1 < <(at "$(rnd 340 740)" "$(rnd 120 480)")
        xdotool mousemove "$x1" "$y1" click 1
    fi
}

reports() { ls "$work"/asan.* 2>/dev/null | wc -l; }

# The autosave's copy of the process is a child of the window's thread, for a few
# milliseconds on a short project: watch for it without starting a process each time.
children=
has_child() {
    local c=
    read -r c <"/proc/$qpid/task/$qpid/children" 2>/dev/null
    [ -n "$c" ] && children=$c
    [ -n "$c" ]
}
# A copy of the process left behind still holds the program's single-instance claim.
wait_children() {
    local pid t=0
    for pid in $children; do
        while [ -e "/proc/$pid" ] && [ $t -lt 300 ]; do sleep 0.1; t=$((t + 1)); done
        [ -e "/proc/$pid" ] && log "run $run: a child $pid outlived the program"
    done
    children=
}
quit_during_autosave() {
    local tries=0
    xdotool key a 2>/dev/null
    while [ $tries -lt 3000000 ] && kill -0 "$qpid" 2>/dev/null && ! has_child; do
        tries=$((tries + 1))
        [ $((tries % 20000)) -eq 0 ] && [ $(($(date +%s) - started)) -gt 130 ] && break
    done
    if has_child; then
        kill -TERM "$qpid"
        log "run $run: SIGTERM during an autosave"
    else
        kill -TERM "$qpid"
        log "run $run: SIGTERM, no autosave seen"
    fi
}

wait_exit() { # seconds
    local t=0
    while kill -0 "$qpid" 2>/dev/null && [ $t -lt $(($1 * 10)) ]; do sleep 0.1; t=$((t + 1)); done
    ! kill -0 "$qpid" 2>/dev/null
}

export ASAN_OPTIONS=detect_leaks=0:allocator_may_return_null=1:max_allocation_size_mb=3072:log_path=$work/asan
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:log_path=$work/asan
export SDL_AUDIODRIVER=dummy LIBGL_ALWAYS_SOFTWARE=1 QT_QPA_PLATFORM=xcb

start=$(date +%s)
end=$((start + minutes * 60))
run=0
bad=0
while [ "$(date +%s)" -lt "$end" ]; do
    run=$((run + 1))
    sandbox=$work/run
    rm -rf "$sandbox"
    mkdir -p "$sandbox"/{home,config,data,cache,runtime,tmp,appdata}
    chmod 700 "$sandbox/runtime"
    (cd "$sandbox" && HOME=$sandbox/home XDG_CONFIG_HOME=$sandbox/config XDG_DATA_HOME=$sandbox/data \
        XDG_CACHE_HOME=$sandbox/cache XDG_RUNTIME_DIR=$sandbox/runtime TMPDIR=$sandbox/tmp \
        exec "$program" --noupgrade --appdata "$sandbox/appdata" "$work"/clip1.mp4 "$work"/clip2.mp4 "$work"/clip3.mp4 \
        >"$sandbox/program.log" 2>&1) &
    qpid=$!
    t=0
    while ! find_window && [ $t -lt 1200 ] && kill -0 "$qpid" 2>/dev/null; do sleep 0.1; t=$((t + 1)); done
    counted=
    if [ -z "$win" ]; then
        log "run $run: no window"
        bad=$((bad + 1))
        counted=1
    else
        xdotool windowfocus "$win" 2>/dev/null
        started=$(date +%s)
        # The autosave timer ticks a minute after the window is made.
        budget=$(rnd 45 58)
        steps=0
        while kill -0 "$qpid" 2>/dev/null && [ $(($(date +%s) - started)) -lt "$budget" ]; do
            step
            steps=$((steps + 1))
            [ $((steps % 7)) -eq 0 ] && close_others
            pace
        done
        log "run $run: $steps steps"
        kill -0 "$qpid" 2>/dev/null && quit_during_autosave
    fi
    if ! wait_exit 60; then
        log "run $run: HANG after SIGTERM; stacks in hang-$run.txt"
        gdb -p "$qpid" -batch -ex "thread apply all bt" >"$out/hang-$run.txt" 2>&1
        kill -KILL "$qpid" 2>/dev/null
        bad=$((bad + 1))
    fi
    wait "$qpid"
    status=$?
    qpid=
    wait_children
    if [ "$(reports)" -gt 0 ]; then
        for f in "$work"/asan.*; do mv "$f" "$out/report-$run-$(basename "$f")"; done
        log "run $run: SANITIZER REPORT (exit $status), see $out/report-$run-*"
        cp "$sandbox/program.log" "$out/program-$run.log"
        bad=$((bad + 1))
    elif [ "$status" -ne 0 ] && [ "$status" -ne 143 ]; then
        log "run $run: exit status $status"
        cp "$sandbox/program.log" "$out/program-$run.log"
        [ -n "$counted" ] || bad=$((bad + 1))
    fi
done
log "seed $seed: $run runs in $(( ($(date +%s) - start) / 60 )) min, $bad with a fault; output in $out"
[ "$bad" -eq 0 ]
