// Opens the built page in Chromium with the injected bridge wired to a fresh diagnostics-host.
import { spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, existsSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { dirname, extname, join, normalize, resolve, sep } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const here = dirname(fileURLToPath(import.meta.url));
export const UI_DIR = resolve(here, '..');
export const DIST_DIR = join(UI_DIR, 'dist');
export const BRIDGE_JS = resolve(UI_DIR, '../src/shell/bridge.js');
export const HOST_PATH = process.env.PLOVARIN_HOST || resolve(UI_DIR, '../build/diagnostics-host');

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.woff2': 'font/woff2',
  '.svg': 'image/svg+xml',
};

const STEP_TIMEOUT_MS = 10_000;
// Lines longer than this reach the page by a fetch from the harness's server: a string of
// megabytes through the DevTools protocol takes seconds, a local fetch a fraction of that.
const FETCH_LINE_BYTES = 64 * 1024;
const LINE_PATH = '/__host-line/';
// Lines per step when coalescing: enough to keep up, few enough to stay a short task.
const COALESCE_MAX = 256;
// Raw requests of the test itself use ids far above the page's own.
const RAW_ID_BASE = 1_000_000_000;

function serveDist(dir, indexFile, bigLines) {
  const root = normalize(dir + sep);
  const server = createServer((req, res) => {
    const path = decodeURIComponent(new URL(req.url ?? '/', 'http://127.0.0.1').pathname);
    if (path.startsWith(LINE_PATH)) {
      const key = path.slice(LINE_PATH.length);
      const text = bigLines.get(key);
      bigLines.delete(key);
      if (text === undefined) res.writeHead(404).end();
      else res.writeHead(200, { 'content-type': 'text/plain; charset=utf-8' }).end(text);
      return;
    }
    const file = normalize(join(dir, path === '/' ? indexFile : path));
    if (!file.startsWith(root) || !existsSync(file)) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, { 'content-type': TYPES[extname(file)] ?? 'application/octet-stream' });
    res.end(readFileSync(file));
  });
  return new Promise((ok, fail) => {
    server.once('error', fail);
    server.listen(0, '127.0.0.1', () => ok(server));
  });
}

function startHost(dataDir) {
  if (!existsSync(HOST_PATH)) throw new Error(`diagnostics-host not found at ${HOST_PATH} (set PLOVARIN_HOST)`);
  const child = spawn(HOST_PATH, ['--data-dir', dataDir], { stdio: ['pipe', 'pipe', 'pipe'] });
  let stderr = '';
  child.stderr.on('data', (d) => (stderr += d));
  child.stdin.on('error', () => {});
  return { child, stderr: () => stderr };
}

/**
 * launchApp({ dataDir }) -> { page, host, close }
 * host: { child, lines, send(obj), request(cmd, args), stderr() }
 * distDir/indexFile serve another built page (test fixtures) in place of ui/dist.
 * answer(cmd, args) may reply to a page command itself: undefined passes the call on to
 * the host, any other value is the reply (for what a test machine cannot offer, such as
 * a pseudo-terminal in the serial port list).
 * coalesce: lines that arrive while the page is busy with earlier ones go over in one
 * step, each still run by the page as a task of its own (for benchmarks whose thousands of
 * events would otherwise wait for one round trip each).
 */
export async function launchApp({
  dataDir,
  viewport = { width: 1280, height: 800 },
  distDir = DIST_DIR,
  indexFile = 'index.html',
  readySelector = '[data-testid="sidebar"]',
  answer,
  coalesce = false,
} = {}) {
  if (!existsSync(join(distDir, indexFile))) throw new Error(`${join(distDir, indexFile)} is missing: run npm run build`);
  const ownDataDir = !dataDir;
  const data = dataDir ?? mkdtempSync(join(tmpdir(), 'plovarin-data-'));
  const profileDir = mkdtempSync(join(tmpdir(), 'plovarin-chromium-'));
  const { child, stderr } = startHost(data);
  const lines = [];
  const rawWaiters = new Map();
  let nextRaw = RAW_ID_BASE;
  let page = null;
  let delivery = Promise.resolve();
  let closed = false;
  const bigLines = new Map();
  let nextBig = 0;

  const ownReply = (text) => {
    let msg;
    try {
      msg = JSON.parse(text);
    } catch {
      return null;
    }
    const value = answer(msg.cmd, msg.args);
    return value === undefined ? null : JSON.stringify({ id: msg.id, ok: value });
  };

  const rl = createInterface({ input: child.stdout });
  rl.on('line', (line) => {
    lines.push(line);
    let msg = null;
    try {
      msg = JSON.parse(line);
    } catch {
      /* not ours to judge here */
    }
    if (msg && typeof msg.id === 'number' && rawWaiters.has(msg.id)) {
      const w = rawWaiters.get(msg.id);
      rawWaiters.delete(msg.id);
      w(msg);
      return;
    }
    deliver(line);
  });

  // Keep the order of the host's lines: each waits for the previous delivery.
  let waiting = [];
  function deliver(line) {
    waiting.push(line);
    delivery = delivery.then(async () => {
      const batch = waiting.splice(0, coalesce ? COALESCE_MAX : 1);
      if (!page || closed || batch.length === 0) return;
      try {
        if (coalesce) {
          await page.evaluate((ts) => {
            for (const t of ts) setTimeout(() => window.__plovarin.receive(t), 0);
          }, batch);
        } else if (batch[0].length > FETCH_LINE_BYTES) {
          const key = String(nextBig++);
          bigLines.set(key, batch[0]);
          await page.evaluate(
            async (path) => window.__plovarin.receive(await (await fetch(path)).text()),
            LINE_PATH + key,
          );
          bigLines.delete(key);
        } else {
          await page.evaluate((t) => window.__plovarin.receive(t), batch[0]);
        }
      } catch {
        /* page gone or navigating */
      }
    });
  }

  const send = (obj) => child.stdin.write(JSON.stringify(obj) + '\n');
  const request = (cmd, args = {}, timeoutMs = STEP_TIMEOUT_MS) => {
    const id = nextRaw++;
    return new Promise((ok, fail) => {
      const timer = setTimeout(() => {
        rawWaiters.delete(id);
        fail(new Error(`no reply to ${cmd} within ${timeoutMs} ms`));
      }, timeoutMs);
      rawWaiters.set(id, (msg) => {
        clearTimeout(timer);
        ok(msg);
      });
      send({ id, cmd, args });
    });
  };

  const server = await serveDist(distDir, indexFile, bigLines);
  const url = `http://127.0.0.1:${server.address().port}/`;
  let context;
  try {
    context = await chromium.launchPersistentContext(profileDir, {
      executablePath: '/usr/bin/chromium',
      headless: true,
      viewport,
      timeout: 30_000,
      args: [
        '--no-sandbox',
        '--disable-gpu',
        '--disable-quic',
        '--no-first-run',
        '--disable-background-networking',
        '--disable-component-update',
        '--disable-sync',
      ],
    });
    await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: url });
    await context.exposeBinding('__hostSend', (_source, text) => {
      if (closed) return;
      const reply = answer && ownReply(String(text));
      if (reply) deliver(reply);
      else child.stdin.write(String(text) + '\n');
    });
    await context.addInitScript({
      content:
        'window.webkit = { messageHandlers: { plovarin: { postMessage: function (t) { window.__hostSend(t); } } } };',
    });
    await context.addInitScript({ content: readFileSync(BRIDGE_JS, 'utf8') });
    page = context.pages()[0] ?? (await context.newPage());
    page.setDefaultTimeout(STEP_TIMEOUT_MS);
    await page.goto(url, { timeout: STEP_TIMEOUT_MS });
    await page.locator(readySelector).waitFor({ timeout: STEP_TIMEOUT_MS });
  } catch (err) {
    await shutdown();
    throw err;
  }

  async function shutdown() {
    if (closed) return;
    closed = true;
    for (const [, w] of rawWaiters) w({ err: 'closed' });
    rawWaiters.clear();
    try {
      await Promise.race([context?.close(), new Promise((r) => setTimeout(r, 5000))]);
    } catch {
      /* already gone */
    }
    rl.close();
    child.stdin.end();
    const exited = new Promise((r) => (child.exitCode !== null ? r() : child.once('exit', r)));
    const timer = setTimeout(() => child.kill('SIGKILL'), 2000);
    await exited;
    clearTimeout(timer);
    await new Promise((r) => server.close(() => r()));
    rmSync(profileDir, { recursive: true, force: true });
    if (ownDataDir) rmSync(data, { recursive: true, force: true });
  }

  return {
    page,
    url,
    host: { child, lines, send, request, stderr },
    close: shutdown,
  };
}

/** Polls fn until it returns a truthy value; fails after timeoutMs. */
export async function waitFor(fn, { timeoutMs = STEP_TIMEOUT_MS, intervalMs = 50, message = 'condition' } = {}) {
  const end = Date.now() + timeoutMs;
  let last;
  for (let i = 0; i < 10_000 && Date.now() < end; i++) {
    last = await fn();
    if (last) return last;
    await new Promise((r) => setTimeout(r, intervalMs));
  }
  throw new Error(`timed out waiting for ${message} (last value: ${JSON.stringify(last)})`);
}
