// The Scanner page during a scan of the whole address space whose peer answers every
// address: the longest main-thread task in Chromium and the time from the last event to
// the final render.
//   PLOVARIN_HOST=build/diagnostics-host node bench/scan_page_bench.mjs
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { launchApp, waitFor } from '../ui/e2e/harness.mjs';
import { startTcpPeer } from '../ui/e2e/peers.mjs';

const ADDRESSES = 65536;
const SCAN_TIMEOUT_MS = 600_000;

// Every register answers; a mix of zeros, text, float halves and plain words.
function peerConfig() {
  const holding = {};
  for (let a = 0; a < ADDRESSES; a++) {
    const kind = a % 8;
    holding[a] = kind === 0 ? 0 : kind === 1 ? 0x4142 : kind === 2 ? 0x4366 : kind === 3 ? 0x8000 : (a * 7919) & 0xffff;
  }
  return { unit: 1, holding };
}

// Installed in the page before the scan: long tasks, frame gaps, the last scan event the
// page received and the last change of the tab's content.
async function instrument() {
  const b = { longest: 0, longTasks: 0, maxGap: 0, lastEvent: 0, events: 0, lastMutation: 0, frames: true };
  window.__bench = b;
  new PerformanceObserver((list) => {
    for (const e of list.getEntries()) {
      b.longTasks += 1;
      b.longest = Math.max(b.longest, e.duration);
    }
  }).observe({ type: 'longtask' });
  let prev = performance.now();
  const frame = (t) => {
    b.maxGap = Math.max(b.maxGap, t - prev);
    prev = t;
    if (b.frames) requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);
  const bridge = window.__plovarin;
  const seen = bridge.transformCallback(() => {
    b.lastEvent = performance.now();
    b.events += 1;
  });
  for (const event of ['scan_progress', 'scan_result', 'scan_error', 'scan_complete']) {
    await bridge.invoke('plugin:event|listen', { event, target: { kind: 'Any' }, handler: seen });
  }
  new MutationObserver(() => {
    b.lastMutation = performance.now();
  }).observe(document.querySelector('[data-testid="tab-content"]'), { subtree: true, childList: true, characterData: true, attributes: true });
}

async function main() {
  const dir = mkdtempSync(join(tmpdir(), 'scan-page-bench-'));
  const configFile = join(dir, 'peer.json');
  writeFileSync(configFile, JSON.stringify(peerConfig()));
  const peer = await startTcpPeer({ configFile });
  // Lines go over in batches, each still a task of its own in the page; one round trip per
  // event would measure the test bridge, not the page.
  const app = await launchApp({ coalesce: true });
  const { page } = app;
  try {
    await page.getByRole('textbox', { name: 'IP Adres', exact: true }).fill('127.0.0.1');
    await page.getByRole('textbox', { name: 'Poort', exact: true }).fill(String(peer.port));
    await page.getByRole('button', { name: 'Connect', exact: true }).click();
    await waitFor(async () => (await page.getByTestId('connect-status').textContent())?.startsWith('Verbonden'), { message: 'the link' });
    await page.getByRole('tab', { name: 'Scanner', exact: true }).click();
    await page.getByRole('checkbox', { name: 'FC04 — Read Input Registers' }).uncheck();
    await page.getByRole('button', { name: 'Alles', exact: true }).click();
    await page.getByRole('combobox', { name: 'Batch' }).selectOption('125');

    await page.evaluate(instrument);
    const started = Date.now();
    await page.getByRole('button', { name: 'Start Scan' }).click();
    const count = page.getByTestId('scan-count');
    await waitFor(async () => (await page.getByRole('button', { name: 'Start Scan' }).count()) === 1 && (await count.count()) === 1, {
      timeoutMs: SCAN_TIMEOUT_MS,
      intervalMs: 250,
      message: 'the end of the scan',
    });
    const wall = Date.now() - started;
    // Let the last frames land before reading the marks.
    await page.waitForTimeout(1000);
    const b = await page.evaluate(() => {
      window.__bench.frames = false;
      return window.__bench;
    });
    const shown = await count.textContent();
    const rows = await page.getByTestId('scan-table').getAttribute('data-rows');
    if (Number(rows) !== ADDRESSES) throw new Error(`the table holds ${rows} rows, not ${ADDRESSES} (count shows ${shown})`);

    const longestText = (n, ms) => (n === 0 ? 'none of 50 ms or more' : `${ms.toFixed(0)} ms`);
    const longest = longestText(b.longTasks, b.longest);

    // What a user does next with the full list: sort it by value, then look at the heatmap.
    const after = async (act) => {
      await page.evaluate(() => Object.assign(window.__bench, { longest: 0, longTasks: 0 }));
      await act();
      await page.waitForTimeout(1000);
      const m = await page.evaluate(() => window.__bench);
      return longestText(m.longTasks, m.longest);
    };
    const sorted = await after(async () => {
      await page.getByTestId('scan-table').locator('th', { hasText: 'Waarde' }).click();
      await waitFor(async () => (await page.getByTestId('scan-table').locator('th', { hasText: 'Waarde' }).textContent()) === 'Waarde ▲');
    });
    const heatmap = await after(async () => {
      await page.getByRole('button', { name: 'Heatmap', exact: true }).click();
      await page.getByTestId('heatmap').waitFor();
    });
    console.log(`scanner page, FC03 0-65535 at batch 125, ${ADDRESSES} results (${b.events} events, ${(wall / 1000).toFixed(1)} s):`);
    console.log(`  longest main-thread task: ${longest} (${b.longTasks} long tasks; goal < 100 ms)`);
    console.log(`  longest gap between frames: ${b.maxGap.toFixed(0)} ms`);
    console.log(`  last event to final render: ${Math.max(0, b.lastMutation - b.lastEvent).toFixed(0)} ms`);
    console.log(`  then, longest task of sorting the ${ADDRESSES} rows by value: ${sorted}; of the heatmap: ${heatmap}`);
  } finally {
    await app.close();
    await peer.stop();
    rmSync(dir, { recursive: true, force: true });
  }
}

main().catch((err) => {
  console.error(err);
  process.exit(1);
});
