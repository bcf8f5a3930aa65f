# Shared by run.sh and test.sh: install what is missing, then build.
QOVRA_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
QOVRA_BUILD=${QOVRA_BUILD:-$QOVRA_ROOT/build}

install_packages() {
    local missing=()
    while read -r pkg; do
        [ -n "$pkg" ] || continue
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
    done < "$QOVRA_ROOT/tools/packages.txt"
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo=sudo
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
}

build_qovra() {
    # Paths relative to the checkout, so clones in other folders share one compiler cache.
    export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$QOVRA_ROOT} CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
    cmake -S "$QOVRA_ROOT" -B "$QOVRA_BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build "$QOVRA_BUILD" -j"$(nproc)"
}
