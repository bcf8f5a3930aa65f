#!/bin/bash
# Builds the library and the tests with sanitizers into a build folder of their own
# and runs the tests (arguments go to ctest, e.g. -R tst_timelinedock).
#   tools/sanitize.sh                    AddressSanitizer and UndefinedBehaviorSanitizer, build-asan/
#   QOVRA_SANITIZE=thread tools/sanitize.sh   ThreadSanitizer, build-tsan/
# Leak checking is off: the engine's modules and the GL drivers keep memory until exit.
set -e
source "$(dirname "$0")/common.sh"
kind=${QOVRA_SANITIZE:-address,undefined}
case "$kind" in
thread) folder=${QOVRA_BUILD_SANITIZED:-$QOVRA_ROOT/build-tsan} ;;
*) folder=${QOVRA_BUILD_SANITIZED:-$QOVRA_ROOT/build-asan} ;;
esac
install_packages
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$QOVRA_ROOT} CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
cmake -S "$QOVRA_ROOT" -B "$folder" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQOVRA_SANITIZE="$kind" >/dev/null
cmake --build "$folder" -j"${QOVRA_JOBS:-$(nproc)}"
cmake --build "$folder" --target bench_editwhileplaying -j"${QOVRA_JOBS:-$(nproc)}"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1:allocator_may_return_null=1:max_allocation_size_mb=3072}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# The autosave text is written by a copy of the process, which must not die at its start.
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1:die_after_fork=0:suppressions=$QOVRA_ROOT/tools/tsan.supp}
cd "$folder"
ctest --output-on-failure -j"${QOVRA_JOBS:-$(nproc)}" "$@"
