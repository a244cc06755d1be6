#!/usr/bin/env bash
# The crawl benchmark: zarvel-check --crawl against linkinator --recurse and LinkChecker on
# the generated site of bench/crawl_farm.js (loopback), in one run. See bench/README.md.
#
#   bench/crawl_bench.sh [PAGES ...]          # default 2000; e.g. bench/crawl_bench.sh 2000 20000
#
# For each PAGES value the farm is started once; each repeat runs every tool once, one after
# another (the farm's counts are reset before each run). One table row per tool: median wall
# time, its ratio to linkinator's, median peak RSS (GNU time %M), whether each page was fetched
# once, connections opened to the site against the tool's per-host limit, broken links and
# missing anchors found against the farm's truth, false alarms.
#
# Environment:
#   REPEATS=3           runs per tool and size (median; every run's figures are in RESULTS_DIR)
#   TOOLS="zarvel-check linkinator linkchecker zarvel-defaults"   which rows, in this order
#   PER_HOST=100        zarvel-check's -j and --per-host: linkinator's --concurrency (default 100;
#                       linkinator has no per-host cap, so 100 requests may go to one host)
#   FARM_PORT=18480     the site's port (the farm also takes PORT+1 on 127.0.0.1 for its counts)
#   SEED=1              the site's seed
#   TOOL_TIMEOUT=900    seconds before a run is killed
#   ZARVEL_CHECK        default build/cli/zarvel-check of this worktree
#   PEERS_DIR           where ../shared/bench/setup.sh put node_modules (default: that folder,
#                       else ~/.cache/link-bench-peers)
#   RESULTS_DIR         raw output of every run (default /tmp/zarvel-crawl-bench)
#
# Needs node (>= 20), curl, GNU time, timeout; the peers as ../shared/bench/setup.sh installs them.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/.." && pwd)"
REPEATS="${REPEATS:-3}"
TOOLS="${TOOLS-zarvel-check linkinator linkchecker zarvel-defaults}"
PER_HOST="${PER_HOST:-100}"
FARM_PORT="${FARM_PORT:-18480}"
SEED="${SEED:-1}"
TOOL_TIMEOUT="${TOOL_TIMEOUT:-900}"
ZARVEL_CHECK="${ZARVEL_CHECK:-$root/build/cli/zarvel-check}"
SHARED_BENCH="${SHARED_BENCH:-$root/../../shared/bench}"
[ -d "$SHARED_BENCH" ] || SHARED_BENCH=/work/shared/bench
PEERS_DIR="${PEERS_DIR:-$SHARED_BENCH}"
if [ ! -d "$PEERS_DIR/node_modules" ] && [ -d "${XDG_CACHE_HOME:-$HOME/.cache}/link-bench-peers/node_modules" ]; then
  PEERS_DIR="${XDG_CACHE_HOME:-$HOME/.cache}/link-bench-peers"
fi
RESULTS_DIR="${RESULTS_DIR:-/tmp/zarvel-crawl-bench}"
GNU_TIME="${GNU_TIME:-/usr/bin/time}"
SIZES=("$@")
[ ${#SIZES[@]} -gt 0 ] || SIZES=(2000)

for n in "${SIZES[@]}"; do
  [[ "$n" =~ ^[0-9]+$ ]] && [ "$n" -ge 10 ] || { echo "crawl_bench.sh: PAGES must be a number >= 10, got '$n'" >&2; exit 2; }
done
[[ "$REPEATS" =~ ^[1-9][0-9]*$ ]] || { echo "crawl_bench.sh: REPEATS must be >= 1" >&2; exit 2; }
[[ "$PER_HOST" =~ ^[1-9][0-9]*$ ]] || { echo "crawl_bench.sh: PER_HOST must be >= 1" >&2; exit 2; }
[ -x "$GNU_TIME" ] || { echo "crawl_bench.sh: GNU time not found at $GNU_TIME (apt-get install time)" >&2; exit 2; }
for tool in $TOOLS; do
  case "$tool" in
    zarvel-check|zarvel-defaults)
      [ -x "$ZARVEL_CHECK" ] || { echo "crawl_bench.sh: no $ZARVEL_CHECK (cmake --build build --target zarvel-check)" >&2; exit 2; } ;;
    linkinator)
      [ -x "$PEERS_DIR/node_modules/.bin/linkinator" ] || { echo "crawl_bench.sh: linkinator not installed (run $SHARED_BENCH/setup.sh)" >&2; exit 2; } ;;
    linkchecker)
      command -v linkchecker >/dev/null || { echo "crawl_bench.sh: linkchecker not installed (run $SHARED_BENCH/setup.sh)" >&2; exit 2; } ;;
    *) echo "crawl_bench.sh: unknown tool $tool" >&2; exit 2 ;;
  esac
done
mkdir -p "$RESULTS_DIR"

# LinkChecker waits 0.1-0.6 s between two requests to one host unless the server answers with
# a "LinkChecker" header (the farm does) and the configuration allows more requests a second.
lcconf="$RESULTS_DIR/linkcheckerrc"
printf '[checking]\nthreads=10\nmaxrequestspersecond=1000\n' > "$lcconf"

FARM_PID=""
stop_farm() {
  if [ -n "$FARM_PID" ]; then
    kill "$FARM_PID" 2>/dev/null || true
    wait "$FARM_PID" 2>/dev/null || true
    FARM_PID=""
  fi
}
trap stop_farm EXIT
trap 'stop_farm; exit 130' INT TERM

start_farm() { # PAGES
  local n="$1"
  node "$here/crawl_farm.js" --port "$FARM_PORT" --pages "$n" --seed "$SEED" --truth "$RESULTS_DIR/truth-$n.tsv" \
    > "$RESULTS_DIR/farm-$n.log" 2>&1 &
  FARM_PID=$!
  for _ in $(seq 1 1200); do  # up to 120 s: 20,000 pages take a while to lay out on a busy machine
    kill -0 "$FARM_PID" 2>/dev/null || break
    if grep -q '^crawl farm listening' "$RESULTS_DIR/farm-$n.log" 2>/dev/null \
       && curl -fs --max-time 2 "http://127.0.0.1:$((FARM_PORT + 1))/stats" >/dev/null 2>&1; then
      return 0
    fi
    sleep 0.1
  done
  echo "crawl_bench.sh: the farm did not start on port $FARM_PORT:" >&2
  cat "$RESULTS_DIR/farm-$n.log" >&2
  exit 1
}

# zarvel-check reads at most 10,000 pages of a crawl by default; the peers have no such bound.
MAX_PAGES=1000000

# tool_cmd TOOL URL -> CMD (array), FORMAT, LIMIT (the tool's per-host limit, for the table)
tool_cmd() {
  local url="$2"
  case "$1" in
    zarvel-check)
      CMD=("$ZARVEL_CHECK" --crawl "$url" --format json --max-pages "$MAX_PAGES" -j "$PER_HOST" --per-host "$PER_HOST")
      FORMAT=zarvel-json; LIMIT="$PER_HOST" ;;
    zarvel-defaults)
      CMD=("$ZARVEL_CHECK" --crawl "$url" --format json --max-pages "$MAX_PAGES")
      FORMAT=zarvel-json; LIMIT=4 ;;
    linkinator)
      CMD=("$PEERS_DIR/node_modules/.bin/linkinator" "$url" --recurse --check-fragments --format csv)
      FORMAT=linkinator-csv; LIMIT=100 ;;
    linkchecker)
      CMD=(linkchecker -f "$lcconf" --check-extern --verbose --no-status -o csv "$url")
      FORMAT=linkchecker-csv; LIMIT=10 ;;
  esac
}

median() { sort -g | awk '{a[NR]=$1} END {if (NR==0) print "nan"; else print a[int((NR+1)/2)]}'; }

declare -A WALL
header() {
  printf '| %-15s | %6s | %8s | %7s | %8s | %-24s | %-21s | %-22s | %-9s | %s |\n' tool pages "wall s" "÷ linkinator" "RSS MiB" \
    "each page fetched once" "site connections/limit" "broken found/expected" "anchors" "false alarms"
  printf '|%s|%s|%s|%s|%s|%s|%s|%s|%s|%s|\n' "-----------------" "-------:" "---------:" "------:" "---------:" \
    "--------------------------" "-----------------------" "------------------------" "-----------" "-------------"
}

# One run of a tool: files RESULTS_DIR/TOOL-NPAGES-rR.{out,err,time,stats,score}
run_once() { # TOOL PAGES REPEAT
  local tool="$1" n="$2" r="$3" url="http://127.0.0.1:$FARM_PORT/"
  local base="$RESULTS_DIR/$tool-N$n-r$r"
  tool_cmd "$tool" "$url"
  curl -fs --max-time 10 "http://127.0.0.1:$((FARM_PORT + 1))/reset" >/dev/null
  local rc=0
  "$GNU_TIME" -f '%e %M' -o "$base.time" timeout "$TOOL_TIMEOUT" "${CMD[@]}" > "$base.out" 2> "$base.err" < /dev/null || rc=$?
  echo "$rc" > "$base.rc"
  # connections closed by the tool's exit show up as closed within a moment; the counts of
  # opened connections and requests are final already
  curl -fs --max-time 10 "http://127.0.0.1:$((FARM_PORT + 1))/stats" > "$base.stats"
  node "$here/crawl_score.js" "$FORMAT" "$base.out" "$RESULTS_DIR/truth-$n.tsv" > "$base.score"
}

# The row of a tool from its runs' files.
row() { # TOOL PAGES
  local tool="$1" n="$2"
  tool_cmd "$tool" "http://127.0.0.1:$FARM_PORT/"
  local files=() r
  for r in $(seq 1 "$REPEATS"); do files+=("$RESULTS_DIR/$tool-N$n-r$r"); done
  node - "$tool" "$n" "$LIMIT" "${WALL[linkinator-$n]:-}" "${files[@]}" <<'EOF'
const fs = require('fs');
const [tool, n, limit, linkinatorWall, ...bases] = process.argv.slice(2);
const med = a => { const s = [...a].sort((x, y) => x - y); return s[Math.floor((s.length - 1) / 2)]; };
const runs = bases.map(b => {
  const [wall, rss] = fs.readFileSync(b + '.time', 'utf8').trim().split('\n').pop().split(' ').map(Number);
  const rc = Number(fs.readFileSync(b + '.rc', 'utf8'));
  return { wall, rss, rc, stats: JSON.parse(fs.readFileSync(b + '.stats', 'utf8')),
    score: JSON.parse(fs.readFileSync(b + '.score', 'utf8')) };
});
const uniq = a => [...new Set(a)].join('; ');  // runs that differ show each figure
const wall = med(runs.map(r => r.wall));
const ratio = linkinatorWall ? (wall / Number(linkinatorWall)).toFixed(2) + ' ×' : '';
const rss = (med(runs.map(r => r.rss)) / 1024).toFixed(1);
const once = uniq(runs.map(r => {
  const s = r.stats;
  const missing = s.pages - s.pagesRequested;
  return (s.pagesRequestedMoreThanOnce === 0 && missing === 0 ? 'yes' : 'no') +
    (s.pagesRequestedMoreThanOnce ? `, ${s.pagesRequestedMoreThanOnce} twice+` : '') +
    (missing ? `, ${missing} never` : '');
}));
const conns = uniq(runs.map(r => `${r.stats.hosts[0].connections}`)) + ` / ${limit}`;
const broken = uniq(runs.map(r => `${r.score.broken.found}/${r.score.broken.expected}`));
const anchors = uniq(runs.map(r => `${r.score.anchors.found}/${r.score.anchors.expected}`));
const falses = uniq(runs.map(r => `${r.score.falseAlarms}`));
const notes = [];
const timeouts = runs.filter(r => r.rc === 124).length;
if (timeouts) notes.push(`${timeouts} run(s) timed out`);
const rep = uniq(runs.map(r => r.score.reported));
if (runs.some(r => r.score.reported !== r.score.links)) notes.push(`${rep} of ${runs[0].score.links} links reported`);
fs.appendFileSync(process.env.GROWTH_FILE, `${tool} ${n} ${wall} ${med(runs.map(r => r.rss))}\n`);
console.log(`| ${tool.padEnd(15)} | ${n.padStart(6)} | ${wall.toFixed(2).padStart(8)} | ${ratio.padStart(7)} | ${rss.padStart(8)} | ` +
  `${once.padEnd(24)} | ${conns.padEnd(21)} | ${broken.padEnd(22)} | ${anchors.padEnd(9)} | ${falses}${notes.length ? ' · ' + notes.join(' · ') : ''} |`);
EOF
}

export GROWTH_FILE="$RESULTS_DIR/growth.txt"
: > "$GROWTH_FILE"
echo "# crawl benchmark $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg); REPEATS=$REPEATS PER_HOST=$PER_HOST SEED=$SEED"
for n in "${SIZES[@]}"; do
  start_farm "$n"
  echo "# $(head -1 "$RESULTS_DIR/farm-$n.log")"
  for r in $(seq 1 "$REPEATS"); do
    for tool in $TOOLS; do
      run_once "$tool" "$n" "$r"
      echo "#   run $r $tool: $(cat "$RESULTS_DIR/$tool-N$n-r$r.time" | tail -1) (s, KiB)" >&2
    done
  done
  stop_farm
  if [[ " $TOOLS " == *" linkinator "* ]]; then
    WALL[linkinator-$n]="$(for r in $(seq 1 "$REPEATS"); do tail -1 "$RESULTS_DIR/linkinator-N$n-r$r.time" | cut -d' ' -f1; done | median)"
  fi
  header
  for tool in $TOOLS; do row "$tool" "$n"; done
done

# With more than one size: per page at each size, and what each page beyond the first size added.
if [ ${#SIZES[@]} -gt 1 ]; then
  echo
  node - "$GROWTH_FILE" <<'EOF'
const rows = require('fs').readFileSync(process.argv[2], 'utf8').trim().split('\n').map(l => l.split(' '))
  .map(([tool, n, wall, rss]) => ({ tool, n: Number(n), wall: Number(wall), rss: Number(rss) }));
console.log('| tool | pages | wall s | per page | peak RSS MiB | per page | each page beyond the first size: time, memory |');
console.log('|---|---:|---:|---:|---:|---:|---|');
for (const tool of [...new Set(rows.map(r => r.tool))]) {
  const mine = rows.filter(r => r.tool === tool).sort((a, b) => a.n - b.n);
  for (const r of mine) {
    const first = mine[0];
    const added = r === first ? '' : `${((r.wall - first.wall) * 1000 / (r.n - first.n)).toFixed(2)} ms, ` +
      `${((r.rss - first.rss) / (r.n - first.n)).toFixed(1)} KiB`;
    console.log(`| ${tool} | ${r.n} | ${r.wall.toFixed(2)} | ${(r.wall * 1000 / r.n).toFixed(2)} ms | ` +
      `${(r.rss / 1024).toFixed(1)} | ${(r.rss / r.n).toFixed(1)} KiB | ${added} |`);
  }
}
EOF
fi
