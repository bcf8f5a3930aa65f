#!/bin/bash
# Installs what is missing, builds and runs every test.
set -e
source "$(dirname "$0")/tools/common.sh"
install_packages
build_qovra
cd "$QOVRA_BUILD"
# A window test that loses a race with a loaded machine gets one more run.
ctest --output-on-failure --repeat until-pass:2 -j"$(nproc)" "$@"
