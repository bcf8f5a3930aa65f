#!/bin/bash
# Installs what is missing, builds and runs every test.
set -e
source "$(dirname "$0")/tools/common.sh"
install_packages
build_qovra
cd "$QOVRA_BUILD"
ctest --output-on-failure -j"$(nproc)" "$@"
