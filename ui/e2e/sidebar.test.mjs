// The sidebar against the real back end: its 5 s refresh of links and profiles, and profile connects.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { launchApp, waitFor } from './harness.mjs';
import { startPtyPair, startTcpPeer } from './peers.mjs';

const TICK_WAIT = { timeoutMs: 8000, intervalMs: 100 };

describe('sidebar', () => {
  let app;
  let page;
  let peer;
  let profilesServed = false;
  before(async () => {
    peer = await startTcpPeer();
    app = await launchApp({});
    page = app.page;
    const probe = await app.host.request('list_profiles');
    profilesServed = !('err' in probe && /not found/.test(probe.err));
  });
  after(async () => {
    await app?.close();
    await peer?.stop();
  });

  const links = () => page.locator('[data-testid="sidebar-links"]');
  const profiles = () => page.locator('[data-testid="sidebar-profiles"]');
  const consoleLines = () => page.locator('[data-testid="console-body"] [data-row]').allTextContents();

  it('should show the empty link list and no profile section at start', async () => {
    assert.equal(await links().textContent(), 'VerbindingenGeen verbindingen');
    assert.equal(await profiles().count(), 0);
    assert.equal(await page.locator('[data-testid="sidebar"]').getByText('v0.1.0').count(), 1);
  });

  it('should pick up a link opened and closed behind its back at the next tick', async () => {
    const opened = await app.host.request('connect_tcp', { ip: '127.0.0.1', port: peer.port, slaveId: 4 });
    assert.equal(typeof opened.ok, 'string', JSON.stringify(opened));
    const row = links().locator(`[data-row="${opened.ok}"]`);
    await waitFor(async () => (await row.count()) === 1, { ...TICK_WAIT, message: 'the link row' });
    assert.equal(await row.textContent(), `127.0.0.1:${peer.port}ID: 4`);
    assert.equal(await row.locator('svg').nth(1).evaluate((e) => getComputedStyle(e).color), 'rgb(59, 130, 246)');
    assert.equal(await row.locator('svg').first().getAttribute('data-status'), 'online');

    await app.host.request('disconnect', { connectionId: opened.ok });
    await waitFor(async () => (await links().textContent()).includes('Geen verbindingen'), {
      ...TICK_WAIT,
      message: 'the link to go',
    });
  });

  it('should list demo devices before the links in demo mode', async () => {
    const opened = await app.host.request('connect_tcp', { ip: '127.0.0.1', port: peer.port, slaveId: 9 });
    await waitFor(async () => (await links().locator('[data-row]').count()) === 1, { ...TICK_WAIT, message: 'link' });
    await page.keyboard.press('Control+Shift+D');
    await waitFor(async () => (await links().locator('[data-row]').count()) === 4, { message: 'demo rows' });
    const ids = await links().locator('[data-row]').evaluateAll((els) => els.map((e) => e.getAttribute('data-row')));
    assert.deepEqual(ids, ['demo-1', 'demo-2', 'demo-3', opened.ok]);
    await page.keyboard.press('Control+Shift+D');
    await app.host.request('disconnect', { connectionId: opened.ok });
    await waitFor(async () => (await links().textContent()).includes('Geen verbindingen'), { ...TICK_WAIT, message: 'empty' });
  });

  it('should show saved profiles at the next tick and connect one on a double-click', async (t) => {
    if (!profilesServed) return t.skip('the back end does not serve profiles yet');
    const profile = (name, port, slaveId) => ({
      id: null,
      name,
      conn_type: 'tcp',
      tcp_ip: '127.0.0.1',
      tcp_port: port,
      rtu_port: null,
      rtu_baud: null,
      rtu_parity: null,
      rtu_stop_bits: null,
      slave_id: slaveId,
      registers: [],
    });
    const good = await app.host.request('save_profile', { profile: profile('Meter <i>A</i>', peer.port, 5) });
    assert.equal(typeof good.ok, 'string', JSON.stringify(good));
    const row = profiles().locator(`[data-row="${good.ok}"]`);
    await waitFor(async () => (await row.count()) === 1, { ...TICK_WAIT, message: 'the profile row' });
    assert.equal(await row.textContent(), 'Meter <i>A</i>');
    assert.equal(await row.getAttribute('title'), 'Dubbelklik om te verbinden');
    assert.equal(await row.locator('svg').first().getAttribute('data-status'), 'offline');

    await row.dblclick();
    await waitFor(async () => (await row.locator('svg').first().getAttribute('data-status')) === 'online', {
      message: 'profile online',
    });
    const lines = await consoleLines();
    assert.match(lines[0], new RegExp(`INFOConnected to 127\\.0\\.0\\.1:${peer.port} \\[[0-9a-f-]{8}\\]$`));
    assert.match(lines[1], new RegExp(`INFOConnecting to 127\\.0\\.0\\.1:${peer.port} \\(Slave ID: 5\\)\\.\\.\\.$`));

    await row.dblclick();
    await page.waitForTimeout(300);
    assert.equal((await consoleLines()).length, 2, 'a connected profile does not connect again');
    assert.equal(await page.evaluate(() => String(getSelection())), '', 'a double-click marks no text');
    await links().locator('[data-row]').first().dblclick();
    assert.equal(await page.evaluate(() => String(getSelection())), '');

    // The open Connect tab shows the link that the sidebar opened.
    const field = (name) => page.getByRole('textbox', { name, exact: true }).inputValue();
    assert.deepEqual(
      [await field('IP Adres'), await field('Poort'), await field('Slave ID')],
      ['127.0.0.1', String(peer.port), '5'],
    );
  });

  it('should cut a long profile name with an ellipsis and keep its status mark whole', async (t) => {
    if (!profilesServed) return t.skip('the back end does not serve profiles yet');
    const saved = await app.host.request('save_profile', {
      profile: {
        id: null,
        name: 'Hoofdverdeler hal A energiemeter met een heel lange naam',
        conn_type: 'tcp',
        tcp_ip: '127.0.0.9',
        tcp_port: 502,
        rtu_port: null,
        rtu_baud: null,
        rtu_parity: null,
        rtu_stop_bits: null,
        slave_id: 1,
        registers: [],
      },
    });
    const row = profiles().locator(`[data-row="${saved.ok}"]`);
    await waitFor(async () => (await row.count()) === 1, { ...TICK_WAIT, message: 'the long profile row' });
    const box = await row.locator('svg').first().boundingBox();
    assert.deepEqual([Math.round(box.width), Math.round(box.height)], [28, 18]);
    const name = await row.locator('span').evaluate((e) => ({
      cut: e.scrollWidth > e.clientWidth,
      overflow: getComputedStyle(e).textOverflow,
      lines: Math.round(e.getBoundingClientRect().height / parseFloat(getComputedStyle(e).lineHeight)),
    }));
    assert.deepEqual(name, { cut: true, overflow: 'ellipsis', lines: 1 });
    await app.host.request('delete_profile', { id: saved.ok });
    await waitFor(async () => (await row.count()) === 0, { ...TICK_WAIT, message: 'the long profile to go' });
  });

  it('should show a failed profile connect as an ERROR console line and stay offline', async (t) => {
    if (!profilesServed) return t.skip('the back end does not serve profiles yet');
    const closedPort = peer.port === 1 ? 2 : 1;
    const bad = await app.host.request('save_profile', {
      profile: {
        id: null,
        name: 'Dicht',
        conn_type: 'tcp',
        tcp_ip: '127.0.0.1',
        tcp_port: closedPort,
        rtu_port: null,
        rtu_baud: null,
        rtu_parity: null,
        rtu_stop_bits: null,
        slave_id: 6,
        registers: [],
      },
    });
    const row = profiles().locator(`[data-row="${bad.ok}"]`);
    await waitFor(async () => (await row.count()) === 1, { ...TICK_WAIT, message: 'the profile row' });
    await row.dblclick();
    await waitFor(async () => (await consoleLines())[0]?.includes('ERROR'), { message: 'an ERROR line' });
    assert.match((await consoleLines())[0], /ERRORConnection failed: /);
    assert.equal(await row.locator('svg').first().getAttribute('data-status'), 'offline');
  });

  it('should open an ascii profile with its saved parity and stop bits', async (t) => {
    if (!profilesServed) return t.skip('the back end does not serve profiles yet');
    const pty = await startPtyPair();
    t.after(() => pty.stop());
    const saved = await app.host.request('save_profile', {
      profile: {
        id: null,
        name: 'ASCII bus',
        conn_type: 'ascii',
        tcp_ip: null,
        tcp_port: null,
        rtu_port: pty.a,
        rtu_baud: 9600,
        rtu_parity: 'Even',
        rtu_stop_bits: 2,
        slave_id: 12,
        registers: [],
      },
    });
    const row = profiles().locator(`[data-row="${saved.ok}"]`);
    await waitFor(async () => (await row.count()) === 1, { ...TICK_WAIT, message: 'the profile row' });
    await row.dblclick();
    await waitFor(async () => (await row.locator('svg').first().getAttribute('data-status')) === 'online', {
      message: 'ascii profile online',
    });
    const link = links().locator('[data-row]', { hasText: `${pty.a} @ 9600-8E2 (ASCII)` });
    assert.equal(await link.count(), 1);
    assert.ok((await link.textContent()).endsWith('ID: 12'));
    assert.equal(await link.locator('svg').nth(1).evaluate((e) => getComputedStyle(e).color), 'rgb(59, 130, 246)');
    assert.match((await consoleLines())[0], /INFOConnected ASCII .* @ 9600-8E2 \(ASCII\) \[[0-9a-f-]{8}\]$/);
  });
});
