// The Discover and Scanner tabs against diagnostics-host, pymodbus peers and socat pty pairs.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { createInterface } from 'node:readline';
import { after, before, describe, it } from 'node:test';
import { launchApp, UI_DIR, waitFor } from './harness.mjs';
import { startPtyPair, startTcpPeer } from './peers.mjs';

const PEER = resolve(UI_DIR, '../tests/peers/modbus_server.py');
const SCAN_WAIT_MS = 30_000;
const YELLOW = 'rgb(250, 204, 21)';
const GREEN = 'rgb(74, 222, 128)';

const shot = (page, name) => page.screenshot({ path: `/tmp/scan-${name}.png` });

function helpers(page) {
  const tab = (name) => page.getByRole('tab', { name, exact: true }).click();
  const fill = (label, value) => page.getByRole('textbox', { name: label, exact: true }).fill(String(value));
  const value = (label) => page.getByRole('textbox', { name: label, exact: true }).inputValue();
  const select = (label, v) => page.getByRole('combobox', { name: label, exact: true }).selectOption(String(v));
  const button = (name) => page.getByRole('button', { name, exact: true });
  const idle = (timeoutMs = SCAN_WAIT_MS) =>
    waitFor(async () => (await button('Start Scan').count()) === 1, { timeoutMs, message: 'the scan to end' });
  const consoleLines = () => page.locator('[data-testid="console-body"] [data-row]').allTextContents();
  return { tab, fill, value, select, button, idle, consoleLines };
}

async function connectTcp(page, h, ip, port) {
  await h.tab('Connect');
  await h.fill('IP Adres', ip);
  await h.fill('Poort', port);
  await h.button('Connect').click();
  await waitFor(async () => (await page.getByTestId('connect-status').textContent()) === `Verbonden met ${ip}:${port}`, {
    message: 'the TCP link',
  });
}

function stopChild(child) {
  return new Promise((r) => {
    if (!child || child.exitCode !== null || child.signalCode !== null) return r();
    child.once('exit', () => r());
    child.kill('SIGTERM');
    setTimeout(() => child.kill('SIGKILL'), 2000).unref();
  });
}

async function startRtuPeer(devicePath, config, baud) {
  const peer = spawn('/usr/bin/python3', [PEER, '--serial', devicePath, '--baud', String(baud), '--config-json', JSON.stringify(config)], {
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let stderr = '';
  peer.stderr.on('data', (d) => (stderr += d));
  await new Promise((ok, fail) => {
    const timer = setTimeout(() => fail(new Error(`serial peer not ready: ${stderr}`)), 15_000);
    peer.once('exit', (code) => fail(new Error(`serial peer exited with ${code}: ${stderr}`)));
    createInterface({ input: peer.stdout }).on('line', (line) => {
      if (!line.startsWith('READY')) return;
      clearTimeout(timer);
      peer.removeAllListeners('exit');
      ok();
    });
  });
  return { stop: () => stopChild(peer) };
}

describe('discover tab over TCP', () => {
  let app;
  let page;
  let h;
  let plain;
  let refusing;
  before(async () => {
    // Two devices on one port: a plain one and one refusing register 0; nothing on .1 and .4.
    plain = await startTcpPeer({ host: '127.0.0.2', config: { unit: 1, holding: { 0: 7 } } });
    refusing = await startTcpPeer({ host: '127.0.0.3', port: plain.port, config: { unit: 1, exceptions: { 0: 2 } } });
    app = await launchApp({});
    page = app.page;
    h = helpers(page);
  });
  after(async () => {
    await app?.close();
    await plain?.stop();
    await refusing?.stop();
  });

  it('should propose addresses from the own address on the Connect and Discover tabs', async () => {
    const own = await app.host.request('get_local_ip');
    const parts = typeof own.ok === 'string' ? own.ok.split('.') : [];
    if (parts.length === 4) {
      const net = parts.slice(0, 3).join('.');
      await h.button(`Mijn IP: ${own.ok}`).click();
      assert.equal(await h.value('IP Adres'), `${net}.200`);
      await h.tab('Discover');
      await h.button('Detecteer').click();
      await waitFor(async () => (await h.value('IP start')) === `${net}.1`, { message: 'the detected range' });
      assert.equal(await h.value('IP eind'), `${net}.254`);
    } else {
      // No route out of this machine: the button stays hidden and the range as it was.
      assert.match(own.err, /^Failed to connect: /);
      assert.equal(await page.getByRole('button', { name: /Mijn IP/ }).count(), 0);
      await h.tab('Discover');
      await h.button('Detecteer').click();
      await page.waitForTimeout(300);
      assert.equal(await h.value('IP start'), '192.168.68.1');
    }
  });

  it('should show a refused range in red and keep the start hint', async () => {
    await h.fill('IP start', '192.168.1');
    await h.button('Start Scan').click();
    await page.getByTestId('discover-error').waitFor();
    assert.equal(await page.getByTestId('discover-error').textContent(), 'Invalid IP: 192.168.1');
    assert.equal(await page.getByTestId('discover-hint').textContent(), 'Klik "Start Scan" om Modbus apparaten te zoeken');
    assert.equal(await page.getByTestId('discover-progress').count(), 0);
  });

  it('should find the two devices, mark the refusing one, and connect one with "Verbinden"', async () => {
    await h.fill('IP start', '127.0.0.1');
    await h.fill('IP eind', '127.0.0.4');
    await h.fill('Poort', plain.port);
    await h.fill('Timeout (ms)', 500);
    await h.button('Start Scan').click();
    await h.idle();
    assert.equal(await page.getByTestId('discover-error').count(), 0);
    assert.equal(await page.getByTestId('discover-scanned').textContent(), '4/4 IP-adressen gescand');
    assert.equal(await page.getByTestId('discover-found').textContent(), '2 apparaten gevonden');
    const rows = page.locator('[data-testid="discover-results"] tbody tr');
    const ips = (await rows.evaluateAll((trs) => trs.map((tr) => tr.dataset.ip))).sort();
    assert.deepEqual(ips, ['127.0.0.2', '127.0.0.3']);
    const cells = (ip) => page.locator(`tr[data-ip="${ip}"] td`);
    assert.equal(await cells('127.0.0.2').nth(1).textContent(), String(plain.port));
    assert.equal(await cells('127.0.0.2').nth(2).textContent(), 'Online');
    assert.equal(await cells('127.0.0.3').nth(2).textContent(), 'Exception');
    const status = cells('127.0.0.3').nth(2).locator('span span');
    assert.equal(await status.evaluate((e) => getComputedStyle(e).color), YELLOW);
    assert.match(await cells('127.0.0.2').nth(3).textContent(), /^\d+ms$/);
    await shot(page, 'discover-tcp');

    await page.locator('tr[data-ip="127.0.0.2"]').getByRole('button', { name: 'Verbinden' }).click();
    await waitFor(async () => (await h.consoleLines())[0]?.includes(`Connected to 127.0.0.2:${plain.port}`), {
      message: 'the connect line',
    });
    const [link] = (await app.host.request('list_connections')).ok;
    assert.equal(link.details, `127.0.0.2:${plain.port}`);
    // The tab stays as it was.
    assert.equal(await rows.count(), 2);
  });
});

describe('discover tab over a serial bus', () => {
  let app;
  let page;
  let h;
  let bus;
  let quiet;
  let peer;
  before(async () => {
    bus = await startPtyPair();
    quiet = await startPtyPair();
    peer = await startRtuPeer(bus.a, { unit: 4, holding: { 0: 1 } }, 19200);
    // The system does not list pseudo-terminals as serial ports; the test offers its own two.
    const ports = [
      { name: bus.b, description: 'bus', manufacturer: '' },
      { name: quiet.b, description: '', manufacturer: '' },
    ];
    app = await launchApp({ answer: (cmd) => (cmd === 'list_serial_ports' ? ports : undefined) });
    page = app.page;
    h = helpers(page);
    await h.tab('Discover');
  });
  after(async () => {
    await app?.close();
    await peer?.stop();
    await bus?.stop();
    await quiet?.stop();
  });

  it('should find the slave on the bus and connect it with "Verbinden"', async () => {
    await h.button('RTU Slave Scan').click();
    await h.select('COM Poort', bus.b);
    assert.equal(await page.getByRole('option', { name: `${bus.b} — bus` }).count(), 1);
    await h.select('Baud', 19200);
    await h.fill('Slave ID start', 3);
    await h.fill('Slave ID eind', 5);
    await h.fill('Timeout (ms)', 300);
    await h.button('Start Scan').click();
    await h.idle();
    assert.equal(await page.getByTestId('discover-scanned').textContent(), '3/3 slave IDs gescand');
    const row = page.locator('tr[data-slave="4"]');
    assert.deepEqual((await row.locator('td').allTextContents()).slice(1, 4).map((t) => t.replace(/\d+ms$/, 'ms')), [
      'Online',
      'ms',
      '—',
    ]);
    await shot(page, 'discover-rtu');

    await row.getByRole('button', { name: 'Verbinden' }).click();
    const link = `${bus.b} @ 19200-8N1`;
    await waitFor(async () => (await h.consoleLines())[0]?.includes(`Connected RTU ${link}`), { message: 'the RTU connect line' });
    const links = (await app.host.request('list_connections')).ok;
    assert.deepEqual(links.map((l) => [l.details, l.slave_id]), [[link, 4]]);
  });

  it('should stop a scan of a silent bus', async () => {
    await h.select('COM Poort', quiet.b);
    await h.fill('Slave ID start', 1);
    await h.fill('Slave ID eind', 247);
    await h.fill('Timeout (ms)', 200);
    await h.button('Start Scan').click();
    await page.getByTestId('discover-remaining').waitFor();
    assert.equal(await h.button('Start Scan').count(), 0);
    assert.equal(await page.getByRole('combobox', { name: 'COM Poort' }).isDisabled(), true);
    await h.button('Stop').click();
    await h.idle(5000);
    const [scanned, total] = (await page.getByTestId('discover-scanned').textContent()).split(' ')[0].split('/').map(Number);
    assert.equal(total, 247);
    assert.ok(scanned >= 1 && scanned < 247, `stopped after ${scanned}`);
    assert.equal(await page.getByTestId('discover-hint').count(), 0);
  });
});

describe('scanner tab', () => {
  let app;
  let page;
  let h;
  let peer;
  const delays = {};
  for (let a = 1000; a < 2000; a += 10) delays[a] = 0.3;
  before(async () => {
    peer = await startTcpPeer({
      config: {
        unit: 1,
        holding: { 10: 0x4300, 11: 0x8000, 12: 0x4142, 30: 5 },
        input: { 10: 7 },
        // A batch starting at 40 is refused; read singly, 41 to 49 answer.
        exceptions: { 40: 2 },
        delay: delays,
      },
    });
    app = await launchApp({});
    page = app.page;
    h = helpers(page);
  });
  after(async () => {
    await app?.close();
    await peer?.stop();
  });

  const table = () => page.getByTestId('scan-table');
  const rowCells = (n) => table().locator('tbody tr[data-row]').nth(n).locator('td').allTextContents();
  const rowCount = async () => Number(await table().getAttribute('data-rows'));

  it('should show the demo results without a link, and a failed start in red', async () => {
    await h.tab('Scanner');
    assert.equal(await page.getByTestId('scanner-offline').textContent(), 'Maak eerst verbinding via het Connect tabblad');
    await page.keyboard.press('Control+Shift+D');
    await table().waitFor();
    assert.equal(await rowCount(), 21);
    await h.select('Filter type', 'Float32?');
    assert.equal(await rowCount(), 0);
    await h.select('Filter type', 'all');
    await h.button('Start Scan').click();
    await page.getByTestId('scan-error').waitFor();
    assert.equal(await page.getByTestId('scan-error').textContent(), 'No active connection');
    assert.equal(await table().count(), 0);
    assert.equal(await page.getByTestId('scanner-hint').count(), 1);
    await page.keyboard.press('Control+Shift+D');
    assert.equal(await page.getByTestId('scanner-offline').count(), 1);
  });

  it('should scan with progress per code, filter, sort and decode the float pair', async () => {
    await connectTcp(page, h, '127.0.0.1', peer.port);
    await h.tab('Scanner');
    assert.equal(await page.getByTestId('scan-estimate').textContent(), 'Geschatte scantijd: ~1s');
    for (const fc of [3, 4]) await page.getByRole('checkbox', { name: new RegExp(`^FC0${fc}`) }).uncheck();
    assert.equal(await h.button('Start Scan').isDisabled(), true);
    assert.equal(await page.getByTestId('scan-estimate').count(), 0);
    for (const fc of [3, 4]) await page.getByRole('checkbox', { name: new RegExp(`^FC0${fc}`) }).check();
    await h.fill('Eind adres', 99);
    await h.select('Batch', 10);
    await h.button('Start Scan').click();
    await h.idle();
    assert.equal(await page.getByTestId('scan-error').count(), 0);
    assert.deepEqual(await page.locator('[data-testid="scan-progress"] [data-fc]').allTextContents(), [
      'FC03: 100 / 100 (100%) — 99 registers gevonden',
      'FC04: 100 / 100 (100%) — 99 registers gevonden',
    ]);
    assert.equal(await page.getByTestId('scan-count').textContent(), '198');
    assert.equal(await rowCount(), 198);
    await shot(page, 'scanner-table');

    await page.getByRole('checkbox', { name: 'Non-zero' }).check();
    assert.equal(await rowCount(), 5);
    await h.select('Filter FC', 3);
    assert.equal(await rowCount(), 4);
    assert.deepEqual(await rowCells(0), ['FC03', '0x000A', '40011', '0x4300', '17152', 'Float32?', '128.5 (ABCD)']);
    assert.deepEqual(await rowCells(1), ['FC03', '0x000B', '40012', '0x8000', '32768', 'Float32?', '—']);
    assert.deepEqual(await rowCells(2), ['FC03', '0x000C', '40013', '0x4142', '16706', 'ASCII?', '—']);
    const hint = table().locator('tbody tr[data-row]').nth(0).locator('td').nth(5);
    assert.equal(await hint.evaluate((e) => getComputedStyle(e).color), GREEN);
    assert.equal(await h.select('Filter type', 'Float32?').then(rowCount), 2);

    await h.select('Filter type', 'all');
    const header = (name) => table().locator('th', { hasText: name });
    await header('Waarde').click();
    assert.equal(await header('Waarde').textContent(), 'Waarde ▲');
    assert.equal(await header('P. Addr').textContent(), 'P. Addr');
    await header('Waarde').click();
    assert.equal(await header('Waarde').textContent(), 'Waarde ▼');
    assert.deepEqual((await Promise.all([0, 1, 2, 3].map(rowCells))).map((c) => c[1]), ['0x000B', '0x000A', '0x000C', '0x001E']);
  });

  it('should map the answering addresses in the heatmap with hover texts', async () => {
    await h.button('Heatmap').click();
    const canvas = page.getByTestId('heatmap');
    const pixel = (address) =>
      canvas.evaluate((c, a) => {
        const [r, g, b] = c.getContext('2d').getImageData((a % 256) * 2, Math.floor(a / 256) * 2, 1, 1).data;
        return `rgb(${r}, ${g}, ${b})`;
      }, address);
    // 10: the later FC04 value is 7; 12: the later FC04 value is 0; 40 refused; 100 not scanned.
    assert.equal(await pixel(10), 'rgb(34, 197, 94)');
    assert.equal(await pixel(12), 'rgb(59, 130, 246)');
    assert.equal(await pixel(40), 'rgb(26, 26, 26)');
    assert.equal(await pixel(100), 'rgb(26, 26, 26)');
    await canvas.hover({ position: { x: 21, y: 1 } });
    assert.deepEqual(await page.getByTestId('heatmap-hover').locator('div').allTextContents(), [
      'Adres: 10 (0x000A)',
      'Waarde: 17152 (0x4300)',
      'Type: Float32?',
    ]);
    await canvas.hover({ position: { x: 81, y: 1 } });
    assert.deepEqual(await page.getByTestId('heatmap-hover').locator('div').allTextContents(), ['Adres: 40 (0x0028)', 'Geen data']);
    await shot(page, 'scanner-heatmap');
    await page.mouse.move(900, 300);
    assert.equal(await page.getByTestId('heatmap-hover').count(), 0);

    // The last batch, 40 alone, is refused: an exception block beside the answers.
    await h.fill('Start adres', 30);
    await h.fill('Eind adres', 40);
    await page.getByRole('checkbox', { name: /^FC04/ }).uncheck();
    await h.button('Start Scan').click();
    await h.idle();
    assert.equal(await page.getByTestId('scan-count').textContent(), '10');
    assert.equal(await pixel(40), 'rgb(251, 146, 60)');
    assert.equal(await pixel(30), 'rgb(34, 197, 94)');
    assert.equal(await pixel(10), 'rgb(26, 26, 26)');
  });

  it('should show a refused range in red', async () => {
    await h.fill('Start adres', 'abc');
    await h.button('Start Scan').click();
    await page.getByTestId('scan-error').waitFor();
    assert.match(await page.getByTestId('scan-error').textContent(), /startAddress/);
    assert.equal(await page.getByTestId('scan-progress').count(), 0);
  });

  it('should stop a running scan', async () => {
    await h.fill('Start adres', 1000);
    await h.fill('Eind adres', 1999);
    await h.button('Start Scan').click();
    await page.locator('[data-testid="scan-progress"] [data-fc="3"]').waitFor();
    assert.equal(await h.button('Alles').isDisabled(), true);
    await h.button('Stop').click();
    await h.idle(5000);
    const line = await page.locator('[data-testid="scan-progress"] [data-fc="3"]').textContent();
    const scanned = Number(/^FC03: ([\d,]+) \//.exec(line)[1].replace(/,/g, ''));
    assert.ok(scanned >= 10 && scanned < 1000, line);
    assert.equal(await page.getByTestId('scan-error').count(), 0);
  });
});
