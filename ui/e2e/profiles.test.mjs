// Connection profiles from the Connect tab: save, list, export, import, load, connect and delete.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { launchApp, waitFor } from './harness.mjs';
import { startTcpPeer } from './peers.mjs';

const SIDEBAR_TICK = { timeoutMs: 8000, intervalMs: 100 };

describe('connection profiles', () => {
  let app;
  let page;
  let peer;
  before(async () => {
    peer = await startTcpPeer({ config: { unit: 3 } });
    app = await launchApp({});
    page = app.page;
  });
  after(async () => {
    await app?.close();
    await peer?.stop();
  });

  const field = (name) => page.getByRole('textbox', { name, exact: true });
  const rows = () => page.locator('[data-testid="profile-list"] [data-profile]');
  const rowNames = () => rows().locator('div.text-sm').allTextContents();
  const status = () => page.getByTestId('connect-status').textContent();
  const stored = async () => (await app.host.request('list_profiles')).ok;
  const menu = async (row, item) => {
    await row.hover();
    await row.getByRole('button', { name: 'Profielmenu' }).click();
    await row.getByRole('menuitem', { name: item }).click();
    await waitFor(async () => (await row.getByRole('menu').count()) === 0, { message: 'menu closed' });
  };

  it('should save the form as a profile only with a name, and list every save', async () => {
    await field('IP Adres').fill('127.0.0.1');
    await field('Poort').fill(String(peer.port));
    await field('Slave ID').fill('3');
    await page.getByRole('button', { name: 'Connect', exact: true }).click();
    await waitFor(async () => (await status()) === `Verbonden met 127.0.0.1:${peer.port}`, { message: 'connected' });

    await page.getByRole('button', { name: 'Opslaan als profiel' }).click();
    const name = page.getByPlaceholder('Profielnaam, bijv. Eastron via TCP');
    await name.fill('   ');
    await page.getByRole('button', { name: 'Opslaan', exact: true }).click();
    await page.waitForTimeout(200);
    assert.equal(await name.count(), 1, 'a blank name keeps the form open');
    assert.deepEqual(await stored(), []);

    await name.fill('  Meter <b>A</b> ');
    await name.press('Enter');
    await waitFor(async () => (await rows().count()) === 1, { message: 'one profile row' });
    assert.equal(await name.count(), 0);
    assert.deepEqual(await rowNames(), ['Meter <b>A</b>']);
    assert.equal(await rows().first().locator('div.font-mono').textContent(), `127.0.0.1:${peer.port}  ID:3`);
    const [saved] = await stored();
    assert.deepEqual(
      { ...saved, id: undefined },
      {
        id: undefined,
        name: 'Meter <b>A</b>',
        conn_type: 'tcp',
        tcp_ip: '127.0.0.1',
        tcp_port: peer.port,
        rtu_port: null,
        rtu_baud: null,
        rtu_parity: null,
        rtu_stop_bits: null,
        slave_id: 3,
        registers: [],
      },
    );

    await page.getByRole('button', { name: 'Opslaan als profiel' }).click();
    await name.fill('Meter <b>A</b>');
    await page.getByRole('button', { name: 'Opslaan', exact: true }).click();
    await waitFor(async () => (await rows().count()) === 2, { message: 'two rows with one name' });
    assert.deepEqual(await rowNames(), ['Meter <b>A</b>', 'Meter <b>A</b>']);
  });

  it('should show the profiles in the sidebar at its next refresh', async () => {
    const side = page.locator('[data-testid="sidebar-profiles"] [data-row]');
    await waitFor(async () => (await side.count()) === 2, { ...SIDEBAR_TICK, message: 'sidebar rows' });
    assert.equal(await side.first().textContent(), 'Meter <b>A</b>');
  });

  it('should leave the form alone when a row is clicked while connected', async () => {
    await rows().first().click();
    assert.equal(await field('Slave ID').inputValue(), '3');
    assert.equal(await field('Slave ID').isDisabled(), true);
  });

  it('should export a profile to the clipboard and import it back as a new one', async () => {
    const first = rows().first();
    const id = await first.getAttribute('data-profile');
    await menu(first, 'Export JSON');
    const text = await page.evaluate(() => navigator.clipboard.readText());
    const parsed = JSON.parse(text);
    assert.equal(parsed.id, id);
    assert.equal(parsed.name, 'Meter <b>A</b>');
    assert.match(text, /^\{\n {2}"id": /);

    await page.getByRole('button', { name: 'Importeer profiel' }).click();
    const box = page.getByRole('textbox', { name: 'Plak profiel JSON:' });
    await box.fill(' \n\n ');
    await page.getByRole('button', { name: 'Importeer', exact: true }).click();
    await page.waitForTimeout(200);
    assert.equal(await box.count(), 1, 'blank text sends nothing');

    await box.fill('{"name": "broken"');
    await page.getByRole('button', { name: 'Importeer', exact: true }).click();
    await page.waitForTimeout(300);
    assert.equal(await box.inputValue(), '{"name": "broken"', 'a refused import keeps its text');

    await box.fill(`\n${text}\n\n`);
    await page.getByRole('button', { name: 'Importeer', exact: true }).click();
    await waitFor(async () => (await rows().count()) === 3, { message: 'the imported row' });
    assert.equal(await box.count(), 0);
    const ids = (await stored()).map((p) => p.id);
    assert.equal(new Set(ids).size, 3, 'the import got a new id');
  });

  it('should load a profile into the form once disconnected', async () => {
    await page.getByRole('button', { name: 'Disconnect' }).click();
    await waitFor(async () => (await status()) === 'Niet verbonden', { message: 'disconnected' });
    await field('IP Adres').fill('10.9.9.9');
    await field('Poort').fill('1');
    await field('Slave ID').fill('77');
    await rows().first().click();
    assert.equal(await field('IP Adres').inputValue(), '127.0.0.1');
    assert.equal(await field('Poort').inputValue(), String(peer.port));
    assert.equal(await field('Slave ID').inputValue(), '3');
  });

  it('should load an ascii profile in ASCII mode with its serial settings', async () => {
    const saved = await app.host.request('save_profile', {
      profile: {
        id: null,
        name: 'Zz bus',
        conn_type: 'ascii',
        tcp_ip: null,
        tcp_port: null,
        rtu_port: '/dev/ttyPLOV77',
        rtu_baud: 19200,
        rtu_parity: 'Even',
        rtu_stop_bits: 2,
        slave_id: 0,
        registers: [],
      },
    });
    // The list is fetched when the tab opens.
    await page.getByRole('tab', { name: 'Explorer', exact: true }).click();
    await page.getByRole('tab', { name: 'Connect', exact: true }).click();
    const row = page.locator(`[data-profile="${saved.ok}"]`);
    await row.waitFor();
    assert.equal(await row.locator('svg').first().evaluate((e) => getComputedStyle(e).color), 'rgb(59, 130, 246)');
    assert.equal(await row.locator('div.font-mono').textContent(), '/dev/ttyPLOV77 @ 19200  ID:0');
    await row.click();
    assert.equal(await page.getByRole('button', { name: 'ASCII', exact: true }).getAttribute('aria-pressed'), 'true');
    const combo = (name) => page.getByRole('combobox', { name, exact: true }).inputValue();
    assert.equal(await combo('COM Poort'), '/dev/ttyPLOV77');
    assert.equal(await combo('Baudrate'), '19200');
    assert.equal(await combo('Parity'), 'Even');
    assert.equal(await combo('Stop Bits'), '2');
    assert.equal(await field('Slave ID').inputValue(), '0');
    await page.screenshot({ path: '/tmp/pageconn-profiles.png' });
  });

  it('should connect a profile from the sidebar by a double-click', async () => {
    const first = await rows().first().getAttribute('data-profile');
    const side = page.locator(`[data-testid="sidebar-profiles"] [data-row="${first}"]`);
    await side.dblclick();
    await waitFor(async () => (await status()) === `Verbonden met 127.0.0.1:${peer.port}`, { message: 'connected' });
    const links = (await app.host.request('list_connections')).ok;
    assert.deepEqual(
      links.map((l) => [l.details, l.slave_id]),
      [[`127.0.0.1:${peer.port}`, 3]],
    );
  });

  it('should delete a profile from its row menu without asking', async () => {
    const before = await rows().count();
    const last = rows().nth(before - 1);
    const id = await last.getAttribute('data-profile');
    await menu(last, 'Verwijder');
    await waitFor(async () => (await rows().count()) === before - 1, { message: 'one row less' });
    assert.equal((await stored()).some((p) => p.id === id), false);
  });
});
