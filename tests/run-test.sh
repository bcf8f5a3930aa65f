#!/bin/bash
# Runs one test binary in a sandbox of its own: temporary HOME, XDG folders and
# TMPDIR, dummy audio, and either the offscreen platform or a private X server.
set -u
mode=$1; shift
sandbox=$(mktemp -d "${TMPDIR:-/tmp}/qovra-test.XXXXXX")
trap 'rm -rf "$sandbox"' EXIT
mkdir -p "$sandbox"/{home,config,data,cache,runtime,tmp}
chmod 700 "$sandbox/runtime"
export HOME="$sandbox/home"
export XDG_CONFIG_HOME="$sandbox/config" XDG_DATA_HOME="$sandbox/data"
export XDG_CACHE_HOME="$sandbox/cache" XDG_RUNTIME_DIR="$sandbox/runtime"
export TMPDIR="$sandbox/tmp"
export SDL_AUDIODRIVER=dummy
export LIBGL_ALWAYS_SOFTWARE=1
unset QT_MESSAGE_PATTERN
# A test function that renders with melt may take minutes on a loaded machine;
# QTest's own bound (5 minutes) would end it in the middle. ctest's timeout still holds.
export QTEST_FUNCTION_TIMEOUT=${QTEST_FUNCTION_TIMEOUT:-1500000}
output="$sandbox/output"
# QOVRA_TEST_XML names a folder for each program's XML report, which times every function.
if [ -n "${QOVRA_TEST_XML:-}" ] && [[ "$(basename "$1")" == tst_* ]]; then
  mkdir -p "$QOVRA_TEST_XML"
  set -- "$@" -o "$QOVRA_TEST_XML/$(basename "$1").xml,xml" -o -,txt
fi
case "$mode" in
  offscreen)
    export QT_QPA_PLATFORM=offscreen
    # No OpenGL offscreen: Quick views (the loudness scope's) draw in software.
    export QT_QUICK_BACKEND=software
    "$@" 2>&1 | tee "$output"; status=${PIPESTATUS[0]} ;;
  xvfb)
    export QT_QPA_PLATFORM=xcb
    xvfb-run -a -s "-screen 0 ${QOVRA_TEST_SCREEN:-1920x1080x24} +extension GLX +render" "$@" 2>&1 | tee "$output"
    status=${PIPESTATUS[0]} ;;
  *) echo "unknown mode $mode" >&2; exit 2 ;;
esac
# A QTest program that ends before its last test function (an exit from a close handler)
# exits with 0 and prints no totals: that run failed.
if [ "$status" -eq 0 ] && grep -q '^\*\*\*\*\*\*\*\*\* Start testing of ' "$output" \
   && ! grep -q '^Totals: .*, 0 failed,' "$output"; then
  echo "run-test.sh: $1 ended without reporting all its tests passed" >&2
  status=1
fi
exit "$status"
