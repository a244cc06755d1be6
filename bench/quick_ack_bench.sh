#!/usr/bin/env bash
# What a server that leaves Nagle's algorithm on costs a crawl on kept-open connections:
# zarvel-check --crawl of a generated docs site served by Python's http.server (HTTP/1.1,
# headers and body in two writes) with Nagle on, as `python3 -m http.server --protocol
# HTTP/1.1` serves it, and by the same server with TCP_NODELAY; each with the client's quick
# acknowledgements, and without them (a preloaded shim, built here, that turns the client's
# TCP_QUICKACK into a no-op: the program as it was before). Loopback only. See bench/README.md.
#
#   bench/quick_ack_bench.sh [PAGES] [REPEATS]      # defaults: 1000 pages, 3 runs of each
#
# Prints, per combination, the median wall time of the crawl, the cost per page read, and the
# ratio Nagle / NODELAY with and without the quick acknowledgements.
#
# Environment: ZARVEL_CHECK (default build/cli/zarvel-check); extra zarvel-check options in
# ZARVEL_ARGS (default none: -j 32 --per-host 4).
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
zc="$(realpath "${ZARVEL_CHECK:-$root/build/cli/zarvel-check}")"
pages="${1:-1000}"
repeats="${2:-3}"
read -r -a extra <<< "${ZARVEL_ARGS:-}"
work="$(mktemp -d)"
server_pids=()
cleanup() {
  for pid in "${server_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# The site: an index linking every page; each page links the index and its two neighbours.
python3 - "$work/site" "$pages" <<'PY'
import os, sys
site, pages = sys.argv[1], int(sys.argv[2])
os.makedirs(site)
with open(os.path.join(site, "index.html"), "w") as index:
    index.write("<html><body><h1>Docs</h1>\n")
    for n in range(pages):
        index.write(f'<a href="p{n}.html">Page {n}</a>\n')
    index.write("</body></html>\n")
for n in range(pages):
    with open(os.path.join(site, f"p{n}.html"), "w") as page:
        page.write(f'<html><body><h1>Page {n}</h1><p>Some text of page {n}.</p>'
                   f'<a href="index.html">Index</a> <a href="p{(n + 1) % pages}.html">Next</a> '
                   f'<a href="p{(n - 1) % pages}.html">Previous</a></body></html>\n')
PY

# The client as it was: TCP_QUICKACK set by the program is not set.
cat > "$work/no_quick_ack.c" <<'C'
#define _GNU_SOURCE
#include <dlfcn.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
int setsockopt(int socket, int level, int name, const void* value, socklen_t length)
{
    static int (*real)(int, int, int, const void*, socklen_t);
    if (level == IPPROTO_TCP && name == TCP_QUICKACK)
        return 0;
    if (!real)
        real = (int (*)(int, int, int, const void*, socklen_t))dlsym(RTLD_NEXT, "setsockopt");
    return real(socket, level, name, value, length);
}
C
cc -shared -fPIC -O2 -o "$work/no_quick_ack.so" "$work/no_quick_ack.c" -ldl

# http.server's handler; `nodelay` sets TCP_NODELAY on each accepted connection (the handler's
# own switch), everything else as `python3 -m http.server --protocol HTTP/1.1`.
start_server() {
  local mode="$1" port_file="$work/port-$1"
  python3 - "$work/site" "$mode" "$port_file" > /dev/null 2>&1 <<'PY' &
import functools, http.server, sys
site, mode, port_file = sys.argv[1:4]
class Handler(http.server.SimpleHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    disable_nagle_algorithm = mode == "nodelay"
    def log_message(self, *args):
        pass
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(Handler, directory=site))
with open(port_file + ".part", "w") as out:
    out.write(str(server.server_address[1]))
import os
os.rename(port_file + ".part", port_file)
server.serve_forever()
PY
  server_pids+=("$!")
  for _ in $(seq 1 100); do
    [ -s "$port_file" ] && break
    sleep 0.05
  done
  [ -s "$port_file" ] || { echo "the $mode server did not start" >&2; exit 2; }
}
start_server nagle
start_server nodelay

for _ in $(seq 1 "$repeats"); do
  for server in nagle nodelay; do
    url="http://127.0.0.1:$(cat "$work/port-$server")/index.html"
    for client in before after; do
      preload=()
      [ "$client" = before ] && preload=(env "LD_PRELOAD=$work/no_quick_ack.so")
      start=$(date +%s.%N)
      "${preload[@]}" "$zc" "${extra[@]}" --crawl "$url" --format json > "$work/out.json" 2> /dev/null || true
      end=$(date +%s.%N)
      rows=$(grep -c '"url"' "$work/out.json" || true)
      echo "$client $server $start $end $rows" >> "$work/times.txt"
    done
  done
done

python3 - "$work/times.txt" "$pages" <<'PY'
import statistics, sys
runs = [line.split() for line in open(sys.argv[1])]
pages = int(sys.argv[2]) + 1  # and the index
median = {}
for client in ("before", "after"):
    for server in ("nagle", "nodelay"):
        mine = [r for r in runs if r[0] == client and r[1] == server]
        walls = sorted(float(r[3]) - float(r[2]) for r in mine)
        wall = statistics.median(walls)
        median[client, server] = wall
        rows = sorted({r[4] for r in mine})
        print(f"{client:>6} {server:>7}: {len(mine)} runs, wall median {wall:.2f} s "
              f"(min {walls[0]:.2f}, max {walls[-1]:.2f}), {1000 * wall / pages:.2f} ms per page, rows {','.join(rows)}")
for client in ("before", "after"):
    print(f"{client:>6}: Nagle / NODELAY = {median[client, 'nagle'] / median[client, 'nodelay']:.2f}")
PY
