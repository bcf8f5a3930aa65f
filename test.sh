#!/bin/bash
# Installs what is missing, builds and runs every test.
set -e
source "$(dirname "$0")/tools/common.sh"
install_packages
build_qovra
cd "$QOVRA_BUILD"
status=0
ctest --output-on-failure -j"$(nproc)" "$@" || status=$?
if [ "$status" -ne 0 ] && [ -f Testing/Temporary/LastTest.log ]; then
  # The failures once more at the end, where a long log is read first.
  echo "What failed:"
  awk '/^[0-9]+\/[0-9]+ Test: / { name = $3 }
       /^FAIL!|run-test.sh:|Segmentation fault|Aborted|Caught unhandled/ { shown = 1; print name ": " substr($0, 1, 300); next }
       shown && /^   (Loc|Actual|Expected)/ { print name ": " substr($0, 1, 300); next }
       { shown = 0 }' Testing/Temporary/LastTest.log | head -100
fi
exit "$status"
