// The Logger tab against diagnostics-host and a pymodbus peer: a session from start to delete.
import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { launchApp, waitFor } from './harness.mjs';
import { startTcpPeer } from './peers.mjs';

// 230.0 at input 0/1 and 50.0 at input 70/71, as Float32 (first register high).
const PEER_CONFIG = { unit: 1, input: { 0: 0x4366, 1: 0, 70: 0x4248, 71: 0 } };
const shot = (page, name) => page.screenshot({ path: `/tmp/pagelog-${name}.png`, fullPage: true });

describe('logger tab', () => {
  let app;
  let page;
  let peer;
  let outDir;
  let sessionId;
  const row = () => page.locator(`[data-session="${sessionId}"]`);

  before(async () => {
    outDir = mkdtempSync(join(tmpdir(), 'plovarin-export-'));
    peer = await startTcpPeer({ config: PEER_CONFIG });
    app = await launchApp({});
    page = app.page;
    const link = await app.host.request('connect_tcp', { ip: '127.0.0.1', port: peer.port, slaveId: 1 });
    assert.ok(link.ok, JSON.stringify(link));
    await page.getByRole('tab', { name: 'Logger', exact: true }).click();
    await page.getByTestId('logger').waitFor();
  });
  after(async () => {
    await app?.close();
    await peer?.stop();
    if (outDir) rmSync(outDir, { recursive: true, force: true });
  });

  it('should choose the open link and show the back end\'s text for a start it refuses', async () => {
    const choice = page.getByRole('combobox', { name: 'Verbinding', exact: true });
    await waitFor(async () => (await choice.locator('option').first().textContent()) === `127.0.0.1:${peer.port} (ID:1)`, {
      message: 'link in the choice',
    });
    assert.equal(await page.getByText('Geen opgeslagen sessies').count(), 1);
    await page.getByLabel('Adres 1', { exact: true }).fill('70000');
    await page.getByRole('button', { name: 'Start Logging' }).click();
    const error = page.getByTestId('start-error');
    await error.waitFor();
    assert.match(await error.textContent(), /registers.*70000/);
    assert.equal(await page.getByTestId('live-section').count(), 0);
    await page.getByLabel('Adres 1', { exact: true }).fill('0');
  });

  it('should log two registers live with statistics and a chart, then stop', async () => {
    await page.getByRole('textbox', { name: 'Sessienaam', exact: true }).fill('E2E sessie');
    await page.getByRole('combobox', { name: 'Poll interval', exact: true }).selectOption('250');
    await page.getByRole('button', { name: 'Start Logging' }).click();
    await page.getByTestId('live-section').waitFor();
    assert.equal(await page.getByTestId('start-error').count(), 0);
    assert.equal(await page.getByTestId('live-name').textContent(), 'Sessie: E2E sessie');

    const stat = (label) => page.locator(`[data-testid="live-stats"] [data-series="${label}"]`);
    // Two points (two seconds) are needed before the chart is drawn.
    await waitFor(async () => (await page.locator('[data-testid="live-chart"] path.recharts-curve').count()) === 2, {
      message: 'live chart with two lines',
    });
    assert.match(await stat('Voltage L1').textContent(), /^Voltage L1 {2}Records: \d+ {2}Min: 230\.00 {2}Max: 230\.00 {2}Gem: 230\.00$/);
    assert.match(await stat('Frequency').textContent(), /Min: 50\.00 {2}Max: 50\.00/);
    await page.getByRole('button', { name: 'Staaf' }).click();
    await page.locator('[data-testid="live-chart"] .recharts-bar-rectangle').first().waitFor();
    await shot(page, 'live');

    await page.getByRole('button', { name: 'Stop Logging' }).click();
    await page.getByTestId('register-table').waitFor();
    assert.equal(await page.getByTestId('live-section').count(), 0);
    const listed = page.locator('[data-testid="session-list"] tbody tr');
    await waitFor(async () => (await listed.count()) === 1, { message: 'the session listed' });
    sessionId = await listed.first().getAttribute('data-session');
    const cells = await row().locator('td').allTextContents();
    assert.equal(cells[0], 'E2E sessie');
    assert.equal(cells[1], `TCP 127.0.0.1:${peer.port}`);
    assert.ok(Number(cells[4].replace(/\D/g, '')) >= 4, cells[4]);
  });

  it('should show the stored session with its chart, statistics and table', async () => {
    await row().getByRole('button', { name: 'Bekijk' }).click();
    await page.getByTestId('session-view').waitFor();
    // A flat line has no height, so it counts as hidden: wait for it in the document.
    await page.locator('[data-testid="session-chart"] path.recharts-curve').nth(1).waitFor({ state: 'attached' });
    assert.equal(await page.getByTestId('session-view-name').textContent(), 'E2E sessie');
    const meta = await page.getByTestId('session-view-meta').textContent();
    const count = Number(/\| (\d+) records$/.exec(meta)?.[1]);
    assert.ok(count >= 4 && count % 2 === 0, meta);
    const card = await page.locator('[data-testid="session-stats"] [data-series="Voltage L1"]').textContent();
    assert.equal(card, 'Voltage L1Min: 230.0Max: 230.0Gem: 230.00SD: 0.00');
    assert.equal(Number(await page.getByTestId('session-table').getAttribute('data-rows')), count);
    const first = await page.locator('[data-testid="session-table"] tr[data-index="0"] td').allTextContents();
    assert.deepEqual(first.slice(1), ['0', 'FC04', 'Voltage L1', '0x4366', '230.00']);
    assert.equal(await page.getByTestId('session-table-more').count(), 0);
    await shot(page, 'stored');
    await page.getByRole('button', { name: 'Terug' }).click();
    await page.getByTestId('logger').waitFor();
  });

  it('should export to the path the prompt answers and show a failed export', async () => {
    const target = join(outDir, 'sessie.csv');
    const asked = [];
    const answer = (value) =>
      page.once('dialog', (d) => {
        asked.push(d.defaultValue());
        void d.accept(value);
      });

    answer(target);
    await row().getByRole('button', { name: 'Export CSV' }).click();
    await waitFor(() => existsSync(target), { message: 'export file' });
    const lines = await waitFor(() => {
      const text = readFileSync(target, 'utf8');
      return text.endsWith('\n') ? text.trimEnd().split('\n') : null;
    });
    assert.equal(lines[0], 'timestamp,datetime,address,fc,raw_value,interpreted_value,label');
    assert.match(lines[1], /^\d+,\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3},0,4,17254,230\.0000,Voltage L1$/);
    assert.equal(asked[0], `log_export_${sessionId.slice(0, 8)}.csv`);

    answer(join(outDir, 'missing', 'sessie.json'));
    await row().getByRole('button', { name: 'Export JSON' }).click();
    const error = page.getByTestId('session-list-error');
    await error.waitFor();
    assert.match(await error.textContent(), /^Write error: /);
    assert.equal(asked[1], `log_export_${sessionId.slice(0, 8)}.json`);
    assert.equal(existsSync(join(outDir, 'missing')), false);
  });

  it('should delete the session', async () => {
    await row().getByRole('button', { name: 'Verwijder' }).click();
    await page.getByText('Geen opgeslagen sessies').waitFor();
    const listed = await app.host.request('list_log_sessions', {});
    assert.deepEqual(listed.ok, []);
  });
});
