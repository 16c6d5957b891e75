#!/usr/bin/env bash
# Builds xq in release mode and runs its most end-to-end examples: three
# member processes of one metaspace, then the data path in one process.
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
First, three members of metaspace "ms", each a process of its own on
127.0.0.1: they find each other through a TCP discovery list that names the
first one, agree on one member list, drop a member killed with SIGKILL once
the member time-out has passed, and see a clean leave. Spaces, their entries
and the member programs (agent, router, administration tool) come later.
Then the data path in one process: a tuple schema for a "trades" space, ten
tuples built from field maps and sent as message frames over the TCP
transport, and a second transport that receives them, rebuilds each tuple
from the wire encoding, checks it against the schema and keeps the ones a
filter in the query language selects.

EOF

xq_log "running $RELEASE_DIR/xq-demo-cluster"
"$RELEASE_DIR/xq-demo-cluster"

xq_log "running $RELEASE_DIR/xq-demo"
"$RELEASE_DIR/xq-demo"
