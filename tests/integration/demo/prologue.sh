# Sourced by the demo tests: their arguments (SOURCE BIN WORK), their folder, an empty work
# folder and the failure line CTest looks for.
set -u
src=$1 bin=$2 work=$3
here="$(cd "$(dirname "${BASH_SOURCE[1]}")" && pwd)"
rm -rf "$work"
mkdir -p "$work"
fail() {
    echo "TEST FAILED: $*"
    exit 1
}
