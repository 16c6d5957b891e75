#!/usr/bin/env bash
# Builds xq in release mode and runs its most end-to-end example.
set -euo pipefail

# shellcheck source=scripts/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
cd "$XQ_ROOT"

RELEASE_DIR=build/release

xq_log "checking packages"
xq_install_packages

xq_log "configuring $RELEASE_DIR (Release)"
cmake -S . -B "$RELEASE_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DXQ_TESTS=OFF

xq_log "building $RELEASE_DIR with $(nproc) jobs"
ninja -C "$RELEASE_DIR" -j"$(nproc)"

cat <<'EOF'

==> what this demo shows
xq does not have its member programs yet (agent, router, administration
tool), so there is no cluster to start. What exists is the core object model
that every other part is built on. This run builds values and nested objects,
encodes them to the wire form that members exchange, decodes them back,
clones them and prints what it got, so you can see that they survive the
round trip.

EOF

xq_log "running $RELEASE_DIR/xq-demo"
"$RELEASE_DIR/xq-demo"
