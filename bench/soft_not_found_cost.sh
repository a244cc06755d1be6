#!/usr/bin/env bash
# What reading the pages of 200 answers (the check for dead pages that still answer 200)
# costs a run of zarvel-check on the shared loopback link farm: runs with and without
# --no-soft-404, interleaved, and prints the median wall and CPU time of each. See
# bench/README.md.
#
#   bench/soft_not_found_cost.sh [N] [repeats] [zarvel-check options...]
#   bench/soft_not_found_cost.sh 1000 12          # the defaults (-j 32 --per-host 4)
#   bench/soft_not_found_cost.sh 1000 3 -j 1      # one link after another
#
# Environment: ZARVEL_CHECK (default build/cli/zarvel-check), FARM_JS (default
# ../shared/bench/farm.js beside this checkout or its folder), FARM_PORT (default 18474).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
zc="$(realpath "${ZARVEL_CHECK:-$here/build/cli/zarvel-check}")"
farm="${FARM_JS:-}"
if [ -z "$farm" ]; then
  # The shared bench beside the checkout, or beside the folder of worktrees.
  for candidate in "$here/../shared/bench/farm.js" "$here/../../shared/bench/farm.js"; do
    [ -f "$candidate" ] && farm="$candidate" && break
  done
fi
[ -f "$farm" ] || { echo "farm.js not found (set FARM_JS)" >&2; exit 2; }
port="${FARM_PORT:-18474}"
n="${1:-1000}"
repeats="${2:-12}"
shift $(( $# >= 2 ? 2 : $# ))
work="$(mktemp -d)"
node "$farm" "$port" > "$work/farm.log" 2>&1 &
farm_pid=$!
trap 'kill "$farm_pid" 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 1 50); do
  curl -fs "http://127.0.0.1:$port/truth-$n.tsv" -o "$work/truth.tsv" && break
  sleep 0.1
done
awk -F'\t' 'NR > 1 { print $6 }' "$work/truth.tsv" > "$work/links.txt"
for _ in $(seq 1 "$repeats"); do
  for mode in on off; do
    extra=()
    [ "$mode" = off ] && extra=(--no-soft-404)
    /usr/bin/time -f "$mode %e %U %S %M" -a -o "$work/times.txt" \
      "$zc" "$@" "${extra[@]}" -f "$work/links.txt" > "$work/out-$mode.csv" 2> /dev/null || true
  done
done
cmp -s "$work/out-on.csv" "$work/out-off.csv" && echo "same rows with and without the page check"
python3 - "$work/times.txt" <<'PY'
import statistics, sys
rows = [line.split() for line in open(sys.argv[1]) if line.startswith(("on ", "off "))]
median = {}
for mode in ("on", "off"):
    runs = [r for r in rows if r[0] == mode]
    wall = statistics.median(float(r[1]) for r in runs)
    cpu = statistics.median(float(r[2]) + float(r[3]) for r in runs)
    rss = statistics.median(int(r[4]) for r in runs) / 1024
    median[mode] = (wall, cpu)
    print(f"{mode:>3}: {len(runs)} runs, median wall {wall:.2f} s, CPU {cpu:.2f} s, peak RSS {rss:.1f} MiB")
print(f"with / without: wall {median['on'][0] / median['off'][0]:.3f}, CPU {median['on'][1] / median['off'][1]:.3f}")
PY
