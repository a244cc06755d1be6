#!/usr/bin/env node
// Compares what a link checker reported on the crawl farm's site with the farm's truth.
//
//   node bench/crawl_score.js FORMAT OUTPUT_FILE TRUTH_FILE
//
// FORMAT: zarvel-json (zarvel-check --format json: one object per line; a link failed when its
// class is broken, transient or blocked), linkinator-csv (linkinator --format csv: a row per
// place of a link, state BROKEN), linkchecker-csv (linkchecker -o csv: ';'-separated, valid
// False).
// Prints one JSON object:
//   reported        distinct links the tool printed a result for (of truth.links)
//   broken          links of the truth that answer >= 400: found, expected, misses
//   anchors         links to an anchor the page lacks: found, expected
//   falseAlarms     links the tool called failed that are neither (with a sample)
'use strict';
const fs = require('fs');

function splitCsv(line, sep) {
  const out = [];
  let cur = '', q = false;
  for (let i = 0; i < line.length; i++) {
    const c = line[i];
    if (q) {
      if (c === '"' && line[i + 1] === '"') { cur += '"'; i++; } else if (c === '"') q = false; else cur += c;
    } else if (c === '"') q = true;
    else if (c === sep) { out.push(cur); cur = ''; } else cur += c;
  }
  out.push(cur);
  return out;
}

function normal(url) {
  try { return new URL(url.trim()).href; } catch (e) { return url.trim(); }
}

// Each parser returns a Map: normalised URL -> failed (true when any row of it failed).
const parsers = {
  'zarvel-json'(text) {
    const out = new Map();
    for (const line of text.split('\n')) {
      if (!line.startsWith('{')) continue;
      let o;
      try { o = JSON.parse(line); } catch (e) { continue; }
      if (typeof o.url !== 'string') continue;
      const failed = ['broken', 'transient', 'blocked'].includes(o.class);
      const key = normal(o.url);
      out.set(key, (out.get(key) || false) || failed);
    }
    return out;
  },
  'linkinator-csv'(text) {
    const out = new Map();
    let cols = null;
    for (const line of text.split('\n')) {
      if (!line.trim()) continue;
      const f = splitCsv(line, ',');
      if (!cols) { cols = f; continue; }
      const url = f[cols.indexOf('url')], state = f[cols.indexOf('state')];
      if (!url || !/^https?:/.test(url) || state === 'SKIPPED') continue;
      const key = normal(url);
      out.set(key, (out.get(key) || false) || state === 'BROKEN');
    }
    return out;
  },
  'linkchecker-csv'(text) {
    const out = new Map();
    let cols = null;
    for (const line of text.split('\n')) {
      if (!line || line.startsWith('#')) continue;
      const f = splitCsv(line, ';');
      if (!cols) { cols = f; continue; }
      const valid = f[cols.indexOf('valid')];
      const url = f[cols.indexOf('url')] || f[cols.indexOf('urlname')];
      if (valid === undefined || !url || !/^https?:/.test(url)) continue;
      const key = normal(url);
      out.set(key, (out.get(key) || false) || valid !== 'True');
    }
    return out;
  },
};

function readTruth(text) {
  const links = [];
  let cols = null;
  for (const line of text.split('\n')) {
    if (!line) continue;
    const f = line.split('\t');
    if (!cols) { cols = f; continue; }
    const get = name => f[cols.indexOf(name)];
    links.push({ url: normal(get('url')), broken: get('broken') === '1', anchorMissing: get('anchor_missing') === '1' });
  }
  return links;
}

function main() {
  const [format, outputFile, truthFile] = process.argv.slice(2);
  const parse = parsers[format];
  if (!parse || !outputFile || !truthFile) {
    process.stderr.write(`usage: crawl_score.js ${Object.keys(parsers).join('|')} OUTPUT TRUTH\n`);
    process.exit(2);
  }
  const truth = readTruth(fs.readFileSync(truthFile, 'utf8'));
  const reported = parse(fs.readFileSync(outputFile, 'utf8'));
  const byUrl = new Map(truth.map(l => [l.url, l]));
  const s = { links: truth.length, reported: 0, broken: { found: 0, expected: 0, misses: 0 },
    anchors: { found: 0, expected: 0 }, falseAlarms: 0, falseSample: [], missSample: [] };
  for (const link of truth) {
    const failed = reported.get(link.url);
    if (failed !== undefined) s.reported++;
    if (link.broken) {
      s.broken.expected++;
      if (failed) s.broken.found++; else { s.broken.misses++; if (s.missSample.length < 5) s.missSample.push(link.url); }
    }
    if (link.anchorMissing) {
      s.anchors.expected++;
      if (failed) s.anchors.found++;
    }
  }
  for (const [url, failed] of reported) {
    if (!failed) continue;
    const link = byUrl.get(url);
    if (link && (link.broken || link.anchorMissing)) continue;
    s.falseAlarms++;
    if (s.falseSample.length < 5) s.falseSample.push(url);
  }
  process.stdout.write(JSON.stringify(s) + '\n');
}

main();
