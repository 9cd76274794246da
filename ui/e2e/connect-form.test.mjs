// The Connect form against the real back end: its checks before a connect, the connected link's
// settings after a tab round trip, profile failures, the quick test's answer and a link that
// closes by another road.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { launchApp, waitFor } from './harness.mjs';
import { startTcpPeer } from './peers.mjs';

const TICK_WAIT = { timeoutMs: 8000, intervalMs: 100 };

describe('connect form', () => {
  let app;
  let page;
  let peer;
  before(async () => {
    peer = await startTcpPeer({ config: { unit: 7, holding: { 0: 0x4148, 9: 9 } } });
    app = await launchApp({});
    page = app.page;
  });
  after(async () => {
    await app?.close();
    await peer?.stop();
  });

  const tab = (name) => page.getByRole('tab', { name, exact: true }).click();
  const field = (name) => page.getByRole('textbox', { name, exact: true });
  const connectButton = () => page.getByRole('button', { name: 'Connect', exact: true });
  const status = () => page.getByTestId('connect-status').textContent();
  const consoleLines = () => page.locator('[data-testid="console-body"] [data-row]').allTextContents();
  const connectedText = () => `Verbonden met 127.0.0.1:${peer.port}`;

  it('should keep "Connect" disabled with a note beside a bad port or unit id, and send nothing', async () => {
    const cases = [
      ['abc', '1', 'port-note', 'Alleen hele getallen van 1 t/m 65535.'],
      ['70000', '1', 'port-note', 'Alleen hele getallen van 1 t/m 65535.'],
      ['', '1', 'port-note', 'Alleen hele getallen van 1 t/m 65535.'],
      ['502', '300', 'slave-note', 'Alleen hele getallen van 0 t/m 255.'],
      ['502', '1.5', 'slave-note', 'Alleen hele getallen van 0 t/m 255.'],
    ];
    for (const [port, slave, note, text] of cases) {
      await field('Poort').fill(port);
      await field('Slave ID').fill(slave);
      assert.equal(await page.getByTestId(note).textContent(), text, `${port} / ${slave}`);
      assert.equal(await connectButton().isDisabled(), true, `${port} / ${slave}`);
      await connectButton().click({ force: true });
    }
    await page.waitForTimeout(200);
    assert.deepEqual(await consoleLines(), [], 'no console line for a connect never sent');
    assert.equal(await page.getByTestId('connect-error').count(), 0);

    await field('Poort').fill('502');
    await field('Slave ID').fill('1');
    assert.equal(await page.locator('[data-testid$="-note"]').count(), 0);
    assert.equal(await connectButton().isDisabled(), false);
  });

  it('should show a broken import as the back end text in red and keep the pasted text', async () => {
    await page.getByRole('button', { name: 'Importeer profiel' }).click();
    const pasted = page.getByRole('textbox', { name: 'Plak profiel JSON:' });
    await pasted.fill('{"name": "broken"');
    await page.getByRole('button', { name: 'Importeer', exact: true }).click();
    const error = page.getByTestId('import-error');
    await error.waitFor();
    assert.match(await error.textContent(), /^Invalid JSON: ./);
    assert.equal(await error.evaluate((e) => getComputedStyle(e).color), 'rgb(248, 113, 113)');
    assert.equal(await pasted.inputValue(), '{"name": "broken"');
    await page.getByRole('button', { name: 'Annuleren' }).click();
  });

  it('should show the connected link after a tab round trip and save that as the profile', async () => {
    await field('IP Adres').fill('127.0.0.1');
    await field('Poort').fill(` ${peer.port} `);
    await field('Slave ID').fill('7');
    await connectButton().click();
    await waitFor(async () => (await status()) === connectedText(), { message: 'connected' });
    await tab('Explorer');
    await tab('Connect');
    assert.equal(await status(), connectedText());
    assert.deepEqual(
      [await field('IP Adres').inputValue(), await field('Poort').inputValue(), await field('Slave ID').inputValue()],
      ['127.0.0.1', String(peer.port), '7'],
    );

    await page.getByRole('button', { name: 'Opslaan als profiel' }).click();
    const name = page.getByPlaceholder('Profielnaam, bijv. Eastron via TCP');
    await name.fill('Meter hal B');
    await name.press('Enter');
    await name.waitFor({ state: 'detached' });
    const [saved] = (await app.host.request('list_profiles')).ok;
    assert.deepEqual(
      [saved.name, saved.conn_type, saved.tcp_ip, saved.tcp_port, saved.slave_id],
      ['Meter hal B', 'tcp', '127.0.0.1', peer.port, 7],
    );
  });

  it('should show a failed export in red at its profile row', async () => {
    const row = page.locator('[data-testid="profile-list"] [data-profile]').first();
    const id = await row.getAttribute('data-profile');
    // Gone behind the tab's back: its row stays until the list is fetched again.
    await app.host.request('delete_profile', { id });
    await row.hover();
    await row.getByRole('button', { name: 'Profielmenu' }).click();
    await row.getByRole('menuitem', { name: 'Export JSON' }).click();
    const error = page.getByTestId('profile-error');
    await error.waitFor();
    assert.match(await error.textContent(), /^Profile not found: ./);
    assert.equal(await row.getByRole('menu').count(), 0, 'the menu closes');
  });

  it('should bring the quick test table into view', async () => {
    await page.getByRole('button', { name: 'Test: lees eerste 10 holding registers' }).click();
    const table = page.locator('[data-testid="quick-test"] table');
    await waitFor(async () => (await table.locator('tbody tr').count()) === 10, { message: 'quick test rows' });
    const [t, area] = await Promise.all(
      [table, page.getByTestId('tab-content')].map((l) => l.evaluate((e) => e.getBoundingClientRect().toJSON())),
    );
    assert.ok(t.top >= area.top && t.bottom <= area.bottom, `table ${t.top}..${t.bottom} in ${area.top}..${area.bottom}`);
  });

  it('should reset the Connect tab when the current link is closed by its Dashboard card', async () => {
    const links = (await app.host.request('list_connections')).ok;
    assert.equal(links.length, 1);
    await tab('Dashboard');
    await page.locator(`[data-card="${links[0].id}"]`).getByRole('button', { name: 'Verwijderen' }).click();
    await page.locator('[data-card]').first().waitFor({ state: 'detached' });
    await tab('Connect');
    assert.equal(await status(), 'Niet verbonden');
    assert.equal(await connectButton().isDisabled(), false);
    assert.equal(await field('IP Adres').isDisabled(), false);
    assert.equal(await page.getByTestId('quick-test').count(), 0);
    await tab('Explorer');
    await page.getByTestId('explorer-offline').waitFor();
  });

  it('should reset the Connect tab at the next refresh when the link is closed behind its back', async () => {
    await tab('Connect');
    await field('IP Adres').fill('127.0.0.1');
    await field('Poort').fill(String(peer.port));
    await connectButton().click();
    await waitFor(async () => (await status()) === connectedText(), { message: 'connected again' });
    const [link] = (await app.host.request('list_connections')).ok;
    await app.host.request('disconnect', { connectionId: link.id });
    await waitFor(async () => (await status()) === 'Niet verbonden', { ...TICK_WAIT, message: 'the reset' });
    assert.equal(await connectButton().isDisabled(), false);
  });
});
