// The Connect tab, the Explorer and the Dashboard against diagnostics-host and pymodbus peers.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { createInterface } from 'node:readline';
import { after, before, describe, it } from 'node:test';
import { launchApp, UI_DIR, waitFor } from './harness.mjs';
import { startTcpPeer } from './peers.mjs';

const PEER_CONFIG = {
  unit: 1,
  // 12.5 at 0/1, [1, 256] at 2/3
  holding: { 0: 0x4148, 1: 0, 2: 1, 3: 256 },
  // 230.2 at 0/1 and the Dashboard's other pairs
  input: { 0: 0x4366, 1: 0x3333, 6: 0x4146, 7: 0x6666, 12: 0x4500, 70: 0x4248, 72: 0x4662, 73: 0xe6cd },
  exceptions: { 50: 2 },
  // Reads starting here answer after 0.8 s.
  delay: { 30: 0.8 },
};

const shot = (page, name) => page.screenshot({ path: `/tmp/pageconn-${name}.png` });
const squash = (s) => s.replace(/\s+/g, '');

function helpers(page) {
  const tab = (name) => page.getByRole('tab', { name, exact: true }).click();
  const consoleLines = () => page.locator('[data-testid="console-body"] [data-row]').allTextContents();
  const select = (label, value) => page.getByRole('combobox', { name: label, exact: true }).selectOption(String(value));
  const fill = (label, value) => page.getByRole('textbox', { name: label, exact: true }).fill(String(value));
  const rowCells = (i) => page.locator(`[data-testid="values-table"] tr[data-row="${i}"] td`).allTextContents();
  const value = (label) => page.getByLabel(label, { exact: true }).inputValue();
  return { tab, consoleLines, select, fill, rowCells, value };
}

describe('connect tab and explorer', () => {
  let app;
  let page;
  let peer;
  let h;
  before(async () => {
    peer = await startTcpPeer({ config: PEER_CONFIG });
    app = await launchApp({});
    page = app.page;
    h = helpers(page);
  });
  after(async () => {
    await app?.close();
    await peer?.stop();
  });

  it('should open in TCP mode with the default fields and show a refused connect in red', async () => {
    assert.equal(await h.value('IP Adres'), '192.168.68.200');
    assert.equal(await h.value('Poort'), '502');
    assert.equal(await h.value('Slave ID'), '1');
    assert.equal(await page.getByTestId('connect-status').textContent(), 'Niet verbonden');
    await h.fill('IP Adres', '127.0.0.1.5');
    await page.getByRole('button', { name: 'Connect', exact: true }).click();
    await page.getByTestId('connect-error').waitFor();
    assert.match(await page.getByTestId('connect-error').textContent(), /^Invalid address: /);
    await shot(page, 'connect-error');
  });

  it('should connect to the peer and run the quick test', async () => {
    await h.fill('IP Adres', '127.0.0.1');
    await h.fill('Poort', peer.port);
    await h.fill('Slave ID', '1');
    await page.getByRole('button', { name: 'Connect', exact: true }).click();
    await waitFor(async () => (await page.getByTestId('connect-status').textContent()) === `Verbonden met 127.0.0.1:${peer.port}`, {
      message: 'status line',
    });
    assert.equal(await page.getByTestId('connect-error').count(), 0);
    assert.equal(await page.getByLabel('IP Adres', { exact: true }).isDisabled(), true);
    const lines = await h.consoleLines();
    assert.match(lines[0], new RegExp(`INFOConnected to 127\\.0\\.0\\.1:${peer.port} \\[[0-9a-f-]{8}\\]$`));

    await page.getByRole('button', { name: 'Test: lees eerste 10 holding registers' }).click();
    const rows = page.locator('[data-testid="quick-test"] tbody tr');
    await waitFor(async () => (await rows.count()) === 10, { message: 'quick test rows' });
    assert.deepEqual(await rows.nth(0).locator('td').allTextContents(), ['00000', '0x4148', '16712']);
    assert.deepEqual(await rows.nth(3).locator('td').allTextContents(), ['00003', '0x0100', '256']);
    await shot(page, 'connect');
  });

  it('should read holding registers with decoded columns and console frames', async () => {
    await h.tab('Explorer');
    assert.match(await page.getByTestId('explorer').textContent(), /Klik "Read" om registers te lezen/);
    await h.select('Function Code', 3);
    await h.fill('Aantal', '4');
    await page.getByRole('button', { name: 'Read', exact: true }).click();
    await page.locator('[data-testid="values-table"] tr[data-row="3"]').waitFor();
    assert.deepEqual(await h.rowCells(0), ['1', '0', '1', '0x4148', '16712', '16712', '12.5', '']);
    assert.deepEqual(await h.rowCells(2), ['3', '2', '3', '0x0001', '1', '1', '9.22e-41', '']);
    assert.deepEqual(await h.rowCells(3), ['4', '3', '4', '0x0100', '256', '256', '—', '']);
    const lines = (await h.consoleLines()).map(squash);
    assert.match(lines[0], /RX0103084148000000010100—4registersreceived$/);
    assert.match(lines[1], /TX010300000004—Read4HoldingRegistersfromaddress0$/);

    // The address columns follow the start text without a new read.
    await h.fill('Start Adres', '100');
    assert.deepEqual((await h.rowCells(0)).slice(0, 3), ['1', '100', '101']);
    await h.fill('Start Adres', '0');
  });

  it('should read input registers and open the byte-order view of a pair', async () => {
    await h.select('Function Code', 4);
    await h.fill('Aantal', '2');
    await page.getByRole('button', { name: 'Read', exact: true }).click();
    await waitFor(async () => (await h.rowCells(0))[3] === '0x4366', { message: 'input register row' });
    assert.equal((await h.rowCells(0))[6], '230.2');
    assert.match(squash((await h.consoleLines())[1]), /TX010400000002—Read2InputRegistersfromaddress0$/);

    await page.locator('[data-testid="values-table"] tr[data-row="0"]').getByRole('button', { name: 'Byte-volgorde' }).click();
    const view = page.getByTestId('byte-order-view');
    await view.waitFor();
    assert.match(await view.textContent(), /^Register \[0x4366\] \+ \[0x3333\] — Adres 0 \+ 1/);
    const best = view.locator('tr[data-best="true"]');
    assert.equal(await best.getAttribute('data-order'), 'ABCD');
    assert.deepEqual(await best.locator('td').allTextContents(), ['AB CD', '43 66 33 33', '230.2 ★', '1130771251', '1130771251']);
    assert.deepEqual(await view.locator('tr[data-order="CDAB"] td').allTextContents(), [
      'CD AB',
      '33 33 43 66',
      '4.17e-8',
      '858997606',
      '858997606',
    ]);
    await shot(page, 'explorer');
  });

  it('should show a device exception in red and keep the previous table', async () => {
    await h.fill('Start Adres', '50');
    await page.getByRole('button', { name: 'Read', exact: true }).click();
    await page.getByTestId('read-error').waitFor();
    assert.equal(await page.getByTestId('read-error').textContent(), 'Modbus exception: IllegalDataAddress');
    assert.equal(await page.getByTestId('read-error').evaluate((e) => getComputedStyle(e).color), 'rgb(248, 113, 113)');
    assert.equal((await h.rowCells(0))[3], '0x4366');
    assert.match((await h.consoleLines())[0], /ERRORModbus exception: IllegalDataAddress$/);
    await h.fill('Start Adres', '0');
  });

  it('should confirm a Float32 write, send it, and read the value back', async () => {
    await h.fill('Adres', '10');
    await h.fill('Waarde', '12.5');
    await h.select('Datatype', 'Float32');
    await h.select('Byte Order', 'CDAB');
    await page.getByTestId('write-section').getByRole('button', { name: 'Schrijf' }).click();
    const dialog = page.getByRole('dialog', { name: 'Register Schrijven' });
    await dialog.waitFor();
    const field = (label) => dialog.locator(`[data-field="${label}"]`).textContent();
    assert.equal(await field('Adres:'), '40011 (0x000A, FC16)');
    assert.equal(await field('Waarde:'), '12.5 (0x41480000)');
    assert.equal(await field('Byte Order:'), 'CDAB');
    assert.equal(await field('Apparaat:'), `TCP 127.0.0.1:${peer.port} (ID: 1)`);
    await shot(page, 'write-dialog');
    await dialog.getByRole('button', { name: 'Schrijf' }).click();
    await waitFor(async () => (await h.consoleLines())[0]?.includes('Write OK: 2 registers from 10'), { message: 'write ok' });
    assert.match((await h.consoleLines())[1], /TXFC16 Write 2 registers @10$/);
    assert.equal(await dialog.count(), 0);

    await h.select('Function Code', 3);
    await h.fill('Start Adres', '10');
    await h.fill('Aantal', '2');
    await page.getByRole('button', { name: 'Read', exact: true }).click();
    await waitFor(async () => (await h.rowCells(0))[3] === '0x0000' && (await h.rowCells(1))[3] === '0x4148', {
      message: 'the written words',
    });
    assert.equal((await h.rowCells(0))[6], '12.5', 'detected as word-swapped');
  });

  it('should send an Int16 write as its 16-bit value and refuse a value that is no number', async () => {
    await h.fill('Adres', '20');
    await h.fill('Waarde', '-1');
    await h.select('Datatype', 'Int16');
    await page.getByTestId('write-section').getByRole('button', { name: 'Schrijf' }).click();
    const dialog = page.getByRole('dialog', { name: 'Register Schrijven' });
    assert.equal(await dialog.locator('[data-field="Adres:"]').textContent(), '40021 (0x0014, FC06)');
    assert.equal(await dialog.locator('[data-field="Waarde:"]').textContent(), '-1 (0xFFFF)');
    await dialog.getByRole('button', { name: 'Schrijf' }).click();
    await waitFor(async () => (await h.consoleLines())[0]?.includes('Write OK: register 20 = 65535'), { message: 'write ok' });

    await h.fill('Waarde', '12abc');
    await page.getByTestId('write-section').getByRole('button', { name: 'Schrijf' }).click();
    assert.equal(await dialog.getByRole('button', { name: 'Schrijf' }).isDisabled(), true);
    assert.equal(await dialog.getByTestId('write-note').textContent(), 'Alleen hele getallen van -32768 t/m 65535.');
    const before = (await h.consoleLines()).length;
    await dialog.getByRole('button', { name: 'Annuleren' }).click();
    assert.equal(await dialog.count(), 0);
    assert.equal((await h.consoleLines()).length, before);

    await h.fill('Start Adres', '20');
    await h.fill('Aantal', '1');
    await page.getByRole('button', { name: 'Read', exact: true }).click();
    await waitFor(async () => (await h.rowCells(0))[3] === '0xFFFF', { message: 'the written register' });
    assert.deepEqual((await h.rowCells(0)).slice(4, 8), ['-1', '65535', '—', '']);
  });

  it('should poll while Auto-Poll is on and stop when it is switched off', async () => {
    const txCount = async () => (await h.consoleLines()).filter((l) => /TX0103/.test(squash(l))).length;
    assert.equal(await page.getByRole('switch', { name: 'Auto-Poll' }).count(), 0);
    await h.select('Poll interval', 500);
    const sw = page.getByRole('switch', { name: 'Auto-Poll' });
    const start = await txCount();
    await sw.click();
    await waitFor(async () => (await txCount()) >= start + 3, { message: 'three polls' });
    await sw.click();
    await page.waitForTimeout(300);
    const stopped = await txCount();
    await page.waitForTimeout(1200);
    assert.equal(await txCount(), stopped, 'no read after the switch went off');
    await h.select('Poll interval', 0);
  });

  it('should skip poll ticks while the previous read of a slow device is still out', async () => {
    await h.select('Function Code', 3);
    await h.fill('Start Adres', '30');
    await h.fill('Aantal', '1');
    await page.getByTitle('Wis console').click();
    await h.select('Poll interval', 500);
    const sw = page.getByRole('switch', { name: 'Auto-Poll' });
    await sw.click();
    const reads = async () =>
      (await h.consoleLines())
        .map(squash)
        .filter((l) => /TX0103001E0001|RX0103020000/.test(l))
        .map((l) => (l.includes('TX') ? 'TX' : 'RX'))
        .reverse();
    await waitFor(async () => (await reads()).filter((d) => d === 'RX').length >= 3, {
      timeoutMs: 15_000,
      message: 'three slow answers',
    });
    await sw.click();
    await h.select('Poll interval', 0);
    await page.waitForTimeout(1000);
    const seq = await reads();
    // Each request is answered before the next one goes out.
    seq.forEach((d, i) => assert.equal(d, i % 2 === 0 ? 'TX' : 'RX', seq.join(' ')));
    await h.fill('Start Adres', '0');
  });

  it('should preset the read from a template handed over in session storage', async () => {
    await h.tab('Connect');
    const tpl = {
      id: 't1',
      manufacturer: 'Eastron',
      model: 'SDM<b>72</b>',
      registers: [
        { address: 0, function_code: 4, label: 'V' },
        { address: 74, function_code: 4, label: 'kWh' },
        { address: 12, function_code: 3, label: 'P' },
      ],
    };
    await page.evaluate((t) => sessionStorage.setItem('template_for_explorer', JSON.stringify(t)), tpl);
    await h.tab('Explorer');
    const banner = page.getByTestId('explorer-banner');
    await banner.waitFor();
    assert.equal(await banner.locator('span').textContent(), 'Eastron SDM<b>72</b> — 3 registers geladen');
    assert.equal(await h.value('Function Code'), '4');
    assert.equal(await h.value('Start Adres'), '0');
    assert.equal(await h.value('Aantal'), '76');
    assert.equal(await h.value('Poll interval'), '1000');
    assert.equal(await page.getByRole('switch', { name: 'Auto-Poll' }).getAttribute('aria-checked'), 'false');
    assert.equal(await page.evaluate(() => sessionStorage.getItem('template_for_explorer')), null);
    await banner.getByRole('button', { name: 'Sluiten' }).click();
    assert.equal(await banner.count(), 0);
  });

  it('should disconnect from the Connect tab and leave the Explorer without controls', async () => {
    await h.tab('Connect');
    await page.getByRole('button', { name: 'Disconnect' }).click();
    await waitFor(async () => (await page.getByTestId('connect-status').textContent()) === 'Niet verbonden', {
      message: 'disconnected',
    });
    assert.match((await h.consoleLines())[0], new RegExp(`INFODisconnected from 127\\.0\\.0\\.1:${peer.port}$`));
    assert.equal(await page.getByLabel('IP Adres', { exact: true }).isDisabled(), false);
    await h.tab('Explorer');
    assert.equal(
      await page.getByTestId('explorer-offline').textContent(),
      'ExplorerMaak eerst een verbinding via het Connect tabblad',
    );
  });
});

describe('dashboard', () => {
  let app;
  let page;
  let peerA;
  let peerB;
  let h;
  before(async () => {
    peerA = await startTcpPeer({ config: PEER_CONFIG });
    // Never answers the first register of a card.
    peerB = await startTcpPeer({ config: { ...PEER_CONFIG, silent: [0] } });
    app = await launchApp({});
    page = app.page;
    h = helpers(page);
  });
  after(async () => {
    await app?.close();
    await peerA?.stop();
    await peerB?.stop();
  });

  it('should show the empty text without links', async () => {
    await h.tab('Dashboard');
    assert.equal(await page.getByTestId('device-count').textContent(), '0');
    assert.equal(await page.getByTestId('online-count').textContent(), '0 online');
    assert.equal(await page.getByTestId('offline-count').count(), 0);
    assert.match(
      await page.getByTestId('dashboard').textContent(),
      /Geen apparaten verbonden\. Maak verbindingen via het Connect tabblad\./,
    );
  });

  it('should poll two links and mark the silent one offline while the other goes on', async () => {
    const a = await app.host.request('connect_tcp', { ip: '127.0.0.1', port: peerA.port, slaveId: 1 });
    const b = await app.host.request('connect_tcp', { ip: '127.0.0.1', port: peerB.port, slaveId: 0 });
    assert.equal(typeof a.ok, 'string', JSON.stringify(a));
    assert.equal(typeof b.ok, 'string', JSON.stringify(b));
    await h.tab('Connect');
    await h.tab('Dashboard');
    const cardA = page.locator(`[data-card="${a.ok}"]`);
    const cardB = page.locator(`[data-card="${b.ok}"]`);
    await waitFor(async () => (await cardA.locator('[data-register="0"]').textContent()) === 'Voltage L1230.2 V', {
      message: 'card A values',
    });
    assert.equal(await cardA.locator('[data-register="72"]').textContent(), 'Import kWh14521.7 kWh');
    assert.equal(await cardA.locator('[data-register="70"]').textContent(), 'Frequency50 Hz');
    assert.match(await cardA.textContent(), /Laatst gepolld: \d{2}:\d{2}:\d{2}Poll: elke 5s$/);
    assert.match(await cardB.textContent(), new RegExp(`127\\.0\\.0\\.1:${peerB.port}ID: 0`));
    await waitFor(async () => (await cardB.getAttribute('data-status')) === 'error', {
      timeoutMs: 15_000,
      message: 'card B error',
    });
    assert.equal(await cardB.locator('svg').first().getAttribute('data-status'), 'offline');
    assert.match(await cardB.textContent(), /Laatst gepolld: —/);
    assert.equal(await page.getByTestId('device-count').textContent(), '2');
    assert.equal(await page.getByTestId('online-count').textContent(), '1 online');
    assert.equal(await page.getByTestId('offline-count').textContent(), '1 offline');
    await shot(page, 'dashboard');

    // Card A keeps polling meanwhile: its clock moves on.
    const first = /Laatst gepolld: (\S+)/.exec(await cardA.textContent())[1];
    await waitFor(async () => /Laatst gepolld: (\S+)/.exec(await cardA.textContent())[1] !== first, {
      timeoutMs: 15_000,
      message: 'a later poll of card A',
    });
    assert.equal(await cardA.getAttribute('data-status'), 'online');

    await cardA.getByRole('button', { name: 'Instellingen' }).click();
    const settings = cardA.getByTestId('card-settings');
    assert.equal(await settings.locator('div').textContent(), '5 registers geconfigureerd');
    await settings.getByRole('combobox', { name: 'Poll interval' }).selectOption('1000');
    assert.match(await cardA.textContent(), /Poll: elke 1s$/);
    await cardB.getByRole('button', { name: 'Instellingen' }).click();
    assert.equal(await cardA.getByTestId('card-settings').count(), 0, 'one settings panel at a time');
  });

  it('should close the link of a removed card', async () => {
    const ids = await page.locator('[data-card]').evaluateAll((els) => els.map((e) => e.getAttribute('data-card')));
    const gone = ids[1];
    await page.locator(`[data-card="${gone}"]`).getByRole('button', { name: 'Verwijderen' }).click();
    await waitFor(async () => (await page.locator('[data-card]').count()) === 1, { message: 'one card left' });
    const list = await app.host.request('list_connections');
    assert.deepEqual(
      list.ok.map((c) => c.id),
      [ids[0]],
    );
  });

  it('should show the demo cards first in demo mode', async () => {
    await page.keyboard.press('Control+Shift+D');
    await waitFor(async () => (await page.locator('[data-card]').count()) === 4, { message: 'demo cards' });
    const ids = await page.locator('[data-card]').evaluateAll((els) => els.map((e) => e.getAttribute('data-card')));
    assert.deepEqual(ids.slice(0, 3), ['demo-1', 'demo-2', 'demo-3']);
    assert.equal(await page.getByTestId('device-count').textContent(), '4');
    assert.match(await page.locator('[data-card="demo-1"]').textContent(), /Demo apparaatPoll: elke 2s$/);
    await shot(page, 'dashboard-demo');
    await page.keyboard.press('Control+Shift+D');
  });
});

/** The TCP peer with a log of every request it receives: "<unit> <fc> <address>". */
async function startLoggedPeer(config, logFile) {
  const script = resolve(UI_DIR, '../tests/peers/modbus_server.py');
  const args = [script, '--tcp', '0', '--host', '127.0.0.1', '--log', logFile, '--config-json', JSON.stringify(config)];
  const child = spawn('/usr/bin/python3', args, { stdio: ['ignore', 'pipe', 'pipe'] });
  let stderr = '';
  child.stderr.on('data', (d) => (stderr += d));
  const port = await new Promise((ok, fail) => {
    const timer = setTimeout(() => fail(new Error(`peer not ready: ${stderr}`)), 15_000);
    createInterface({ input: child.stdout }).on('line', (line) => {
      const m = /^READY (\d+)/.exec(line);
      if (!m) return;
      clearTimeout(timer);
      ok(Number(m[1]));
    });
  });
  const stop = () =>
    new Promise((r) => {
      if (child.exitCode !== null) return r();
      child.once('exit', () => r());
      child.kill('SIGTERM');
      setTimeout(() => child.kill('SIGKILL'), 2000).unref();
    });
  return { port, stop };
}

describe('dashboard polling of a slow device', () => {
  let app;
  let peer;
  let dir;
  before(async () => {
    dir = mkdtempSync(join(tmpdir(), 'pageconn-log-'));
    // A cycle of five reads takes about 1.5 s, longer than the 1 s interval.
    peer = await startLoggedPeer({ ...PEER_CONFIG, delay_all: 0.3 }, join(dir, 'requests.log'));
    app = await launchApp({});
  });
  after(async () => {
    await app?.close();
    await peer?.stop();
    if (dir) rmSync(dir, { recursive: true, force: true });
  });

  it('should never start a cycle of a card while its previous one is out', async () => {
    const { page } = app;
    const link = await app.host.request('connect_tcp', { ip: '127.0.0.1', port: peer.port, slaveId: 1 });
    await page.getByRole('tab', { name: 'Dashboard', exact: true }).click();
    const card = page.locator(`[data-card="${link.ok}"]`);
    await card.getByRole('button', { name: 'Instellingen' }).click();
    await card.getByRole('combobox', { name: 'Poll interval' }).selectOption('1000');
    const requests = () =>
      readFileSync(join(dir, 'requests.log'), 'utf8')
        .split('\n')
        .filter((l) => l.trim() !== '')
        .map((l) => Number(l.trim().split(/\s+/)[2]));
    await waitFor(() => requests().length >= 15, { timeoutMs: 20_000, intervalMs: 200, message: 'three cycles' });
    await page.getByRole('tab', { name: 'Connect', exact: true }).click();
    await page.waitForTimeout(1000);
    const seen = requests();
    // Back to back cycles read the five registers in order; overlapping ones would interleave.
    const cycle = [0, 6, 12, 70, 72];
    seen.forEach((address, i) => assert.equal(address, cycle[i % 5], seen.join(' ')));
  });
});
