#!/usr/bin/env bash
# Builds xq in release mode and runs its end-to-end demo: three member
# processes of one metaspace sharing a space on 127.0.0.1. Exits non-zero
# when a check of the demo fails; the demo kills every member it started.
set -euo pipefail

# shellcheck source=scripts/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
cd "$XQ_ROOT"

RELEASE_DIR=build/release

xq_release_build "$RELEASE_DIR"

cat <<'TEXT'

==> what this demo shows
Three members of metaspace "ms", each a process of its own on 127.0.0.1
with kernel-chosen ports, share the space "trades" (id long as the key,
qty long, note string; one synchronous replica). Member a defines it and
joins as seeder; b and c join it automatically as seeders, b already a
member when it is defined and c started after. Puts, gets, a lock held against
another member, updates, takes and a query run across the members. Member
c is killed with SIGKILL in the middle of 300 puts; every acknowledged put
is then read back and counted by a query. b leaves on SIGTERM; a, the
last, leaves the space, drops it, defines it again and leaves on SIGTERM.

TEXT

xq_log "running $RELEASE_DIR/xq-grid-demo"
"$RELEASE_DIR/xq-grid-demo"
