#!/bin/bash
# Installs what is missing, builds and starts Qovra. Arguments go to the program.
set -e
source "$(dirname "$0")/tools/common.sh"
install_packages
build_qovra
exec "$QOVRA_BUILD/qovra" "$@"
