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
xq does not have its membership protocol or member programs yet (agent,
router, administration tool), so there is no cluster to start. This run
shows the parts that exist working together in one process on 127.0.0.1:
a tuple schema for a "trades" space, ten tuples built from field maps and
sent as message frames over the TCP transport, and a second transport that
receives them, rebuilds each tuple from the wire encoding, checks it against
the schema and keeps the ones a filter in the query language selects.

EOF

xq_log "running $RELEASE_DIR/xq-demo"
"$RELEASE_DIR/xq-demo"
