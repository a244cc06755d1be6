#!/usr/bin/env bash
# zarvel-check against the shared loopback link farm, in the same runs as the peers
# (linkinator and broken-link-checker), through the farm's own peers.sh. See bench/README.md.
#
#   bench/farm_peers.sh            # all parts
#   bench/farm_peers.sh peers      # only part 1 (defaults and no host cap, with the peers)
#
# Environment: ZARVEL_CHECK (default build/cli/zarvel-check), PEERS_SH (default
# ../shared/bench/peers.sh beside this worktree), RESULTS_DIR (default /tmp/zarvel-farm-bench),
# REPEATS (peers.sh's, default 3), FARM_PORT.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
zc="$(realpath "${ZARVEL_CHECK:-$here/build/cli/zarvel-check}")"
peers="${PEERS_SH:-$here/../shared/bench/peers.sh}"
export RESULTS_DIR="${RESULTS_DIR:-/tmp/zarvel-farm-bench}"
export NEW_TOOL_NAME=zarvel-check
part="${1:-all}"

echo "== 1. defaults (-j 32 --per-host 4), with the peers, N = 200 and 1000"
TOOLS="linkinator blc" NEW_TOOL_CMD="$zc -f {list}" NEW_TOOL_NOTES="-j 32 --per-host 4" \
  "$peers" 200 1000
echo "== 1b. no per-host cap that binds (--per-host 1000), with linkinator, N = 200 and 1000"
TOOLS="linkinator" NEW_TOOL_CMD="$zc --per-host 1000 -f {list}" NEW_TOOL_NOTES="-j 32 --per-host 1000" \
  "$peers" 200 1000
[ "$part" = peers ] && exit 0

echo "== 2. one link after another (-j 1), N = 1000"
REPEATS=1 TOOLS="" NEW_TOOL_CMD="$zc -j 1 -f {list}" NEW_TOOL_NOTES="-j 1" "$peers" 1000
echo "== 3. growth: defaults at N = 1000 and 10000"
REPEATS=1 TOOLS="" NEW_TOOL_CMD="$zc -f {list}" NEW_TOOL_NOTES="-j 32 --per-host 4" "$peers" 1000 10000
