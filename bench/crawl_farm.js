#!/usr/bin/env node
// A generated web site on loopback for the crawl benchmark (Node standard library only).
//
//   node bench/crawl_farm.js --port 18480 --pages 2000 --seed 1 --truth FILE
//
// The site lives on http://127.0.0.1:PORT/ (start page "/", pages /p/I.html); ten other
// hosts, http://127.0.0.2:PORT/ ... http://127.0.0.11:PORT/, hold the links that leave it.
// Every host makes a new connection wait 30 ms before its first answer (as a TLS handshake
// over a real network would) and each request 0-5 ms more, the amount fixed by the seed and
// the path; a few pages and links are slow (200-500 ms). Connections are kept open
// (HTTP/1.1 keep-alive, 60 s idle), so a client that reuses them pays the 30 ms once.
//
// For the same --pages and --seed the site is the same, byte for byte. Per 2,000 pages:
// 2,000 pages, about 20,000 link occurrences, about 3,000 distinct links inside the site
// (pages, images, stylesheets, scripts, documents, redirects, links with a #fragment) and 500
// to the other hosts; about 5 % of the distinct links are broken (404, 410, 500) and 50 name
// an anchor the page lacks.
//
// --truth FILE gets one line per distinct link (TSV, header first):
//   url, kind, status, broken (1: status >= 400), anchor_missing (1: the page answers but has
//   no such id), occurrences, first page, line on it.
//
// The control port (PORT+1 on 127.0.0.1, not counted) answers
//   GET /stats   per host: connections opened, most open at once, requests by method; per
//                site page: how often it was requested; paths asked that the site lacks
//   GET /reset   sets every count to zero (between two tools' runs)
// Every answer carries a "LinkChecker" header: LinkChecker asks a host more than 10 times a
// second only when the server sends one (bench/crawl_bench.sh raises its limit so).
// The farm prints "crawl farm listening" when every port is up; SIGTERM/SIGINT end it.
'use strict';
const http = require('http');
const fs = require('fs');

// ------------------------------------------------------------------ options
function parseArgs(argv) {
  const o = { port: 18480, pages: 2000, seed: 1, truth: '', connectMs: 30, hosts: 10 };
  for (let i = 2; i < argv.length; i++) {
    const a = argv[i], v = argv[i + 1];
    const num = () => { i++; const n = Number(v); if (!Number.isInteger(n) || n < 0) usage(`${a} needs a number`); return n; };
    if (a === '--port') o.port = num();
    else if (a === '--pages') o.pages = num();
    else if (a === '--seed') o.seed = num();
    else if (a === '--connect-ms') o.connectMs = num();
    else if (a === '--truth') { o.truth = v; i++; }
    else usage(`unknown argument ${a}`);
  }
  if (o.pages < 10) usage('--pages must be at least 10');
  if (o.port < 1 || o.port > 65534) usage('--port must be 1..65534');
  return o;
}
function usage(msg) {
  process.stderr.write(`crawl_farm: ${msg}\nusage: crawl_farm.js [--port P] [--pages N] [--seed S] [--truth FILE] [--connect-ms MS]\n`);
  process.exit(2);
}

// ------------------------------------------------------------------ deterministic numbers
function mulberry32(seed) {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6D2B79F5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}
function hash32(text, seed) { // FNV-1a, then a final mix
  let h = (0x811c9dc5 ^ seed) >>> 0;
  for (let i = 0; i < text.length; i++) h = Math.imul(h ^ text.charCodeAt(i), 16777619) >>> 0;
  h ^= h >>> 16; h = Math.imul(h, 0x85ebca6b) >>> 0; h ^= h >>> 13;
  return h >>> 0;
}

// ------------------------------------------------------------------ the site
// A target is what a path answers: { status, type, delay, location, page }.
// A link is a distinct URL in the pages: { url, href variants, kind, target, fragment, ... }.
function buildSite(o) {
  const N = o.pages, rnd = mulberry32(o.seed * 2654435761 + N);
  const pick = n => Math.floor(rnd() * n);
  const scale = k => Math.max(1, Math.round(k * N / 2000));
  const site = `http://127.0.0.1:${o.port}`;
  const hostUrl = h => `http://127.0.0.${2 + h}:${o.port}`;

  const paths = [new Map()]; // per host (0 = site, 1.. = others): path -> target
  for (let h = 0; h < o.hosts; h++) paths.push(new Map());
  const links = [];
  const addLink = (link) => { link.id = links.length; link.count = 0; link.place = null; links.push(link); return link; };

  // pages: "/" and /p/1.html ... /p/(N-1).html; 1 in 100 is slow
  const pagePath = i => (i === 0 ? '/' : `/p/${i}.html`);
  const pages = [];
  for (let i = 0; i < N; i++) {
    const slow = i > 0 && rnd() < 0.01;
    const t = { status: 200, type: 'text/html; charset=utf-8', delay: slow ? 200 + pick(301) : -1, page: i };
    paths[0].set(pagePath(i), t);
    pages.push({ index: i, out: [] });
    addLink({ url: site + pagePath(i), kind: 'page', host: 0, path: pagePath(i), target: t, page: i });
  }
  const pageLink = i => links[i];

  // resources inside the site
  const kinds = [
    ['img', '.png', 'image/png'], ['css', '.css', 'text/css'], ['js', '.js', 'text/javascript'],
    ['doc', '.pdf', 'application/pdf']];
  const resources = [];
  for (let k = 0; k < scale(720); k++) {
    const [dir, ext, type] = kinds[k % kinds.length];
    const p = `/${dir}/${k}${ext}`;
    const t = { status: 200, type, delay: rnd() < 0.01 ? 200 + pick(301) : -1 };
    paths[0].set(p, t);
    resources.push(addLink({ url: site + p, kind: dir, host: 0, path: p, target: t }));
  }
  // broken links inside the site: 404 pages, 500 pages, 410 images
  const broken = [];
  for (let k = 0; k < scale(150); k++) {
    const r = k % 8;
    const [p, status, kind] = r < 6 ? [`/gone/${k}.html`, 404, 'gone'] : r === 6 ? [`/err/${k}.html`, 500, 'error']
      : [`/removed/${k}.png`, 410, 'img'];
    const t = { status, type: 'text/html; charset=utf-8', delay: -1 };
    paths[0].set(p, t);
    broken.push(addLink({ url: site + p, kind, host: 0, path: p, target: t }));
  }
  // permanent redirects to a page
  const redirects = [];
  for (let k = 0; k < scale(20); k++) {
    const p = `/old/${k}.html`, to = 1 + pick(N - 1);
    const t = { status: 301, type: 'text/html; charset=utf-8', delay: -1, location: site + pagePath(to) };
    paths[0].set(p, t);
    redirects.push(addLink({ url: site + p, kind: 'redirect', host: 0, path: p, target: t }));
  }
  // links to an anchor of a page: most exist (s1..s3, top), some do not
  const fragments = [];
  const anchorNames = ['s1', 's2', 's3', 'top'];
  const usedFragment = new Set();
  for (let k = 0; k < scale(150); k++) {
    const missing = k % 3 === 2;
    let url, page, frag;
    do {
      page = 1 + pick(N - 1);
      frag = missing ? `gone-${k}` : anchorNames[pick(anchorNames.length)];
      url = `${site}${pagePath(page)}#${frag}`;
    } while (usedFragment.has(url));
    usedFragment.add(url);
    fragments.push(addLink({ url, kind: 'fragment', host: 0, path: pagePath(page), target: paths[0].get(pagePath(page)),
      fragment: frag, anchorMissing: missing, page }));
  }
  // links to the other hosts: 5 % broken, 1 % slow
  const externals = [];
  for (let k = 0; k < scale(500); k++) {
    const h = k % o.hosts, p = `/x/${k}.html`;
    const r = rnd();
    const status = r < 0.035 ? 404 : r < 0.05 ? 500 : 200;
    const t = { status, type: 'text/html; charset=utf-8', delay: rnd() < 0.01 ? 200 + pick(301) : -1 };
    paths[1 + h].set(p, t);
    externals.push(addLink({ url: hostUrl(h) + p, kind: 'external', host: 1 + h, path: p, target: t }));
  }

  // Which page holds which link. Every page i > 0 is linked from page (i-1)/2 (so every page
  // is reachable, the site about log2(N) levels deep) and links home; every other link is on
  // at least one page; the rest of about 10 occurrences per page are drawn at random.
  const put = (i, link) => pages[i].out.push(link);
  for (let i = 1; i < N; i++) { put(Math.floor((i - 1) / 2), pageLink(i)); put(i, pageLink(0)); }
  const pool = [...resources, ...broken, ...redirects, ...fragments, ...externals];
  for (const link of pool) put(pick(N), link);
  const fill = 10 * N - 2 * (N - 1) - pool.length;
  for (let f = 0; f < fill; f++) {
    const r = rnd();
    const link = r < 0.50 ? pageLink(pick(N)) : r < 0.80 ? resources[pick(resources.length)]
      : r < 0.90 ? externals[pick(externals.length)] : r < 0.95 ? fragments[pick(fragments.length)]
        : r < 0.97 ? redirects[pick(redirects.length)] : broken[pick(broken.length)];
    put(pick(N), link);
  }
  // shuffle each page's links, so kinds mix (fixed by the seed)
  for (const page of pages) {
    const a = page.out;
    for (let i = a.length - 1; i > 0; i--) { const j = pick(i + 1); [a[i], a[j]] = [a[j], a[i]]; }
  }
  return { N, site, paths, pages, links, pagePath };
}

// The HTML of page i; lineOf (when given) gets, per link of the page in order, its line.
function renderPage(site, i, lineOf) {
  const page = site.pages[i];
  const head = [], body = [];
  const rel = (link) => { // how the page writes the link: some relative, most root-relative
    if (link.host !== 0) return link.url;
    const path = link.fragment !== undefined ? `${link.path}#${link.fragment}` : link.path;
    if (i > 0 && link.path.startsWith('/p/') && (link.id + i) % 3 === 0) return path.slice(3);
    return path;
  };
  page.out.forEach((link, k) => {
    const href = rel(link);
    if (link.kind === 'css') head.push([k, `<link rel="stylesheet" href="${href}">`]);
    else if (link.kind === 'js') head.push([k, `<script src="${href}"></script>`]);
    else if (link.kind === 'img') body.push([k, `<p><img src="${href}" alt="figure ${link.id}"></p>`]);
    else body.push([k, `<p><a href="${href}">link ${link.id}</a></p>`]);
  });
  const lines = ['<!DOCTYPE html>', '<html lang="en">', '<head>', '<meta charset="utf-8">', `<title>Page ${i}</title>`];
  const add = ([k, text]) => { if (lineOf) lineOf[k] = lines.length + 1; lines.push(text); };
  head.forEach(add);
  lines.push('</head>', '<body>', '<a name="top"></a>', `<h1>Page ${i}</h1>`);
  // three sections (ids s1, s2, s3), the links spread over them
  const per = Math.max(1, Math.ceil(body.length / 3));
  for (let s = 0; s < 3; s++) {
    lines.push(`<h2 id="s${s + 1}">Section ${s + 1}</h2>`);
    body.slice(s * per, (s + 1) * per).forEach(add);
  }
  lines.push('</body>', '</html>', '');
  return lines.join('\n');
}

function writeTruth(o, site) {
  for (let i = 0; i < site.N; i++) {
    const out = site.pages[i].out, lineOf = [];
    renderPage(site, i, lineOf);
    out.forEach((link, k) => {
      link.count++;
      if (!link.place) link.place = [site.site + site.pagePath(i), lineOf[k]];
    });
  }
  const rows = ['url\tkind\tstatus\tbroken\tanchor_missing\toccurrences\tfirst_page\tline'];
  for (const link of site.links) {
    const status = link.target.status;
    rows.push([link.url, link.kind, status, status >= 400 ? 1 : 0, link.anchorMissing ? 1 : 0, link.count,
      link.place ? link.place[0] : '', link.place ? link.place[1] : 0].join('\t'));
  }
  fs.writeFileSync(o.truth, rows.join('\n') + '\n');
}

// ------------------------------------------------------------------ serving
function main() {
  const o = parseArgs(process.argv);
  const site = buildSite(o);
  if (o.truth) writeTruth(o, site);

  let stats;
  const reset = () => {
    stats = { hosts: [], pageRequests: new Uint32Array(site.N), unknown: new Map() };
    for (let h = 0; h <= o.hosts; h++) stats.hosts.push({ connections: 0, open: 0, mostOpen: 0, requests: {} });
    // connections still open stay counted as open, so "most open" stays true after a reset
    for (const s of liveSockets) stats.hosts[s.farmHost].open++;
  };
  const liveSockets = new Set();
  reset();

  const robots = 'User-agent: *\nAllow: /\n';
  const answer = (host, req, res) => {
    const url = req.url.split('#')[0];
    const path = url.split('?')[0];
    const hs = stats.hosts[host];
    hs.requests[req.method] = (hs.requests[req.method] || 0) + 1;
    let t = site.paths[host].get(path);
    let body = '';
    if (t && t.page !== undefined) {
      stats.pageRequests[t.page]++;
      if (req.method === 'GET') body = renderPage(site, t.page);
    } else if (path === '/robots.txt') {
      t = { status: 200, type: 'text/plain', delay: -1 };
      body = robots;
    } else if (!t) {
      const key = `${host === 0 ? site.site : `http://127.0.0.${1 + host}:${o.port}`}${path}`;
      stats.unknown.set(key, (stats.unknown.get(key) || 0) + 1);
      t = { status: 404, type: 'text/html; charset=utf-8', delay: -1 };
    }
    if (!body && req.method === 'GET') {
      body = t.status >= 400 ? `<!DOCTYPE html><title>${t.status}</title><p>Error ${t.status}</p>\n`
        : t.location ? `<!DOCTYPE html><title>Moved</title><a href="${t.location}">moved</a>\n`
          : `${t.type} ${path}\n`;
    }
    const delay = t.delay >= 0 ? t.delay : hash32(`${host}${path}`, o.seed) % 6;
    const wait = Math.max(0, req.socket.farmReadyAt - Date.now()) + delay;
    // "LinkChecker" lets LinkChecker ask faster than 10 requests a second (its own rule for
    // servers that invite it); no other client looks at it
    const headers = { 'Content-Type': t.type, 'Content-Length': Buffer.byteLength(body), LinkChecker: 'crawl-farm' };
    if (t.location) headers.Location = t.location;
    const send = () => { res.writeHead(t.status, headers); res.end(req.method === 'HEAD' ? undefined : body); };
    if (wait > 0) setTimeout(send, wait); else send();
  };

  const servers = [];
  const listen = (address, port, handler, counted, host) => new Promise((resolve, reject) => {
    const server = http.createServer(handler);
    // A client on a busy machine may open a connection and write its request much later:
    // no time limit of the farm's own may answer for it (Node's 408 after headersTimeout).
    // Idle connections stay open 60 s, as on common web servers.
    server.keepAliveTimeout = 60000;
    server.headersTimeout = 0;
    server.requestTimeout = 0;
    server.maxRequestsPerSocket = 0;
    if (counted) {
      server.on('connection', (socket) => {
        socket.farmHost = host;
        socket.farmReadyAt = Date.now() + o.connectMs;
        const hs = stats.hosts[host];
        hs.connections++; hs.open++;
        hs.mostOpen = Math.max(hs.mostOpen, hs.open);
        liveSockets.add(socket);
        socket.on('close', () => { liveSockets.delete(socket); stats.hosts[host].open = Math.max(0, stats.hosts[host].open - 1); });
      });
    }
    server.on('error', reject);
    server.listen({ host: address, port, backlog: 4096 }, () => resolve(server));
    servers.push(server);
  });

  const control = (req, res) => {
    const send = (obj) => { const b = JSON.stringify(obj, null, 1); res.writeHead(200, { 'Content-Type': 'application/json' }); res.end(b); };
    if (req.url === '/reset') { reset(); send({ reset: true }); return; }
    if (req.url === '/stats') {
      const counts = new Map();
      let requested = 0, twice = 0, most = 0;
      for (const c of stats.pageRequests) {
        if (c > 0) requested++;
        if (c > 1) twice++;
        most = Math.max(most, c);
        counts.set(c, (counts.get(c) || 0) + 1);
      }
      send({
        pages: site.N, pagesRequested: requested, pagesRequestedMoreThanOnce: twice, mostRequestsOfOnePage: most,
        requestsPerPage: Object.fromEntries([...counts].sort((a, b) => a[0] - b[0])),
        hosts: stats.hosts.map((h, i) => ({ host: i === 0 ? site.site : `http://127.0.0.${1 + i}:${o.port}`,
          connections: h.connections, mostOpen: h.mostOpen, requests: h.requests })),
        unknownPaths: stats.unknown.size, unknownSample: [...stats.unknown.keys()].slice(0, 20),
      });
      return;
    }
    res.writeHead(404); res.end();
  };

  const jobs = [listen('127.0.0.1', o.port, (q, r) => answer(0, q, r), true, 0)];
  for (let h = 0; h < o.hosts; h++) jobs.push(listen(`127.0.0.${2 + h}`, o.port, (q, r) => answer(1 + h, q, r), true, 1 + h));
  jobs.push(listen('127.0.0.1', o.port + 1, control, false, -1));
  Promise.all(jobs).then(() => {
    process.stdout.write(`crawl farm listening: ${site.site}/ (${site.N} pages, ${site.links.length} distinct links, seed ${o.seed})\n`);
  }, (err) => { process.stderr.write(`crawl_farm: ${err.message}\n`); process.exit(1); });
  const stop = () => { for (const s of servers) s.close(); for (const s of liveSockets) s.destroy(); process.exit(0); };
  process.on('SIGTERM', stop);
  process.on('SIGINT', stop);
}

main();
