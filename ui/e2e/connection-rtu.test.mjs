// An RTU link from the Connect tab over a socat pty pair to the pymodbus peer.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { createInterface } from 'node:readline';
import { after, before, describe, it } from 'node:test';
import { launchApp, UI_DIR, waitFor } from './harness.mjs';

const PEER = resolve(UI_DIR, '../tests/peers/modbus_server.py');

function stopChild(child) {
  return new Promise((r) => {
    if (!child || child.exitCode !== null || child.signalCode !== null) return r();
    child.once('exit', () => r());
    child.kill('SIGTERM');
    setTimeout(() => child.kill('SIGKILL'), 2000).unref();
  });
}

async function startRtuPeer(dir, config) {
  const deviceEnd = join(dir, 'device');
  const hostEnd = join(dir, 'host');
  const socat = spawn('socat', [`pty,raw,echo=0,link=${deviceEnd}`, `pty,raw,echo=0,link=${hostEnd}`], {
    stdio: 'ignore',
  });
  await waitFor(() => existsSync(deviceEnd) && existsSync(hostEnd), { message: 'the pty pair' });
  const peer = spawn('/usr/bin/python3', [PEER, '--serial', deviceEnd, '--baud', '19200', '--config-json', JSON.stringify(config)], {
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let stderr = '';
  peer.stderr.on('data', (d) => (stderr += d));
  await new Promise((ok, fail) => {
    const timer = setTimeout(() => fail(new Error(`serial peer not ready: ${stderr}`)), 15_000);
    createInterface({ input: peer.stdout }).on('line', (line) => {
      if (!line.startsWith('READY')) return;
      clearTimeout(timer);
      ok();
    });
  });
  return { hostEnd, stop: async () => Promise.all([stopChild(peer), stopChild(socat)]) };
}

describe('rtu link from the connect tab', () => {
  let dir;
  let peer;
  let app;
  let page;
  before(async () => {
    dir = mkdtempSync(join(tmpdir(), 'pageconn-pty-'));
    peer = await startRtuPeer(dir, { unit: 1, holding: { 0: 1, 1: 256 } });
    app = await launchApp({});
    page = app.page;
  });
  after(async () => {
    await app?.close();
    await peer?.stop();
    if (dir) rmSync(dir, { recursive: true, force: true });
  });

  const consoleLines = () => page.locator('[data-testid="console-body"] [data-row]').allTextContents();
  const squash = (s) => s.replace(/\s+/g, '');

  it('should connect with the settings of a loaded profile and name the link by them', async () => {
    const saved = await app.host.request('save_profile', {
      profile: {
        id: null,
        name: 'Bus',
        conn_type: 'rtu',
        tcp_ip: null,
        tcp_port: null,
        rtu_port: peer.hostEnd,
        rtu_baud: 19200,
        rtu_parity: 'None',
        rtu_stop_bits: 1,
        slave_id: 1,
        registers: [],
      },
    });
    await page.getByRole('tab', { name: 'Explorer', exact: true }).click();
    await page.getByRole('tab', { name: 'Connect', exact: true }).click();
    const row = page.locator(`[data-profile="${saved.ok}"]`);
    assert.equal(await row.locator('svg').first().evaluate((e) => getComputedStyle(e).color), 'rgb(251, 146, 60)');
    await row.click();
    assert.equal(await page.getByRole('button', { name: 'RTU', exact: true }).getAttribute('aria-pressed'), 'true');
    await page.getByRole('button', { name: 'Connect', exact: true }).click();
    const link = `${peer.hostEnd} @ 19200-8N1`;
    await waitFor(async () => (await page.getByTestId('connect-status').textContent()) === `RTU via ${link} (Slave ID: 1)`, {
      message: `the RTU status line (${await page.getByTestId('connect').textContent()})`,
    });
    const lines = await consoleLines();
    assert.ok(lines[0].endsWith(`INFOConnected RTU ${link} [${lines[0].slice(-9, -1)}]`), lines[0]);
    assert.ok(lines[1].endsWith(`INFOConnecting RTU ${link} (Slave ID: 1)...`), lines[1]);
    const [info] = (await app.host.request('list_connections')).ok;
    assert.equal(info.details, `${link}`);
    await page.screenshot({ path: '/tmp/pageconn-connect-rtu.png' });
  });

  it('should show the serial frame previews with their CRC', async () => {
    await page.getByRole('tab', { name: 'Explorer', exact: true }).click();
    await page.getByRole('combobox', { name: 'Function Code', exact: true }).selectOption('3');
    await page.getByRole('textbox', { name: 'Aantal', exact: true }).fill('2');
    await page.getByRole('button', { name: 'Read', exact: true }).click();
    await page.locator('[data-testid="values-table"] tr[data-row="1"]').waitFor();
    const lines = (await consoleLines()).map(squash);
    assert.match(lines[0], /RX0103040001 ?0100AA63—2registersreceived$/);
    assert.match(lines[1], /TX010300000002C40B—Read2HoldingRegistersfromaddress0$/);

    await page.getByTestId('write-section').getByRole('button', { name: 'Schrijf' }).click();
    const dialog = page.getByRole('dialog', { name: 'Register Schrijven' });
    assert.equal(await dialog.locator('[data-field="Apparaat:"]').textContent(), `RTU ${peer.hostEnd} (ID: 1)`);
    await dialog.getByRole('button', { name: 'Annuleren' }).click();
  });

  it('should name the closed link by its port', async () => {
    await page.getByRole('tab', { name: 'Connect', exact: true }).click();
    await page.getByRole('button', { name: 'Disconnect' }).click();
    await waitFor(async () => (await consoleLines())[0]?.endsWith(`INFODisconnected from RTU ${peer.hostEnd}`), {
      message: 'the disconnect line',
    });
  });
});
