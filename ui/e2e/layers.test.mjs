// Dialogs and help pop-ups above every panel, at the window's minimum size of 1024 by 600.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { launchApp, waitFor } from './harness.mjs';
import { startTcpPeer } from './peers.mjs';

const VIEW = { width: 1024, height: 600 };

describe('dialog and pop-up layers', () => {
  let app;
  let page;
  let peer;
  before(async () => {
    peer = await startTcpPeer({ config: { unit: 1, input: { 0: 0x4366, 1: 0x3333 } } });
    app = await launchApp({ viewport: VIEW });
    page = app.page;
  });
  after(async () => {
    await app?.close();
    await peer?.stop();
  });

  const tab = (name) => page.getByRole('tab', { name, exact: true });
  const fill = (label, value) => page.getByRole('textbox', { name: label, exact: true }).fill(String(value));
  const box = (locator) => locator.evaluate((e) => e.getBoundingClientRect().toJSON());

  /** The open pop-up lies inside the window and is what the pointer finds at its corners. */
  async function assertPopupOnTop(popup) {
    const r = await box(popup);
    assert.ok(r.left >= 0 && r.top >= 0 && r.right <= VIEW.width && r.bottom <= VIEW.height, JSON.stringify(r));
    const hits = await popup.evaluate((el) => {
      const b = el.getBoundingClientRect();
      // Inside the rounded corners.
      const corners = [
        [b.left + 12, b.top + 12],
        [b.right - 12, b.top + 12],
        [b.left + 12, b.bottom - 12],
        [b.right - 12, b.bottom - 12],
      ];
      return corners.map(([x, y]) => {
        const hit = document.elementFromPoint(x, y);
        return el.contains(hit) || `${x},${y}: ${hit?.outerHTML.slice(0, 80)}`;
      });
    });
    assert.deepEqual(hits, [true, true, true, true]);
    return r;
  }

  it('should show the Slave ID help above the console panel, in the page text face', async () => {
    const label = page.getByText('Slave ID', { exact: true }).first();
    // At the bottom edge of the tab's scrolling area, right above the console.
    await label.evaluate((e) => e.scrollIntoView({ block: 'end' }));
    await label.locator('button').click();
    const popup = page.getByRole('tooltip');
    await popup.waitFor();
    assert.match(await popup.textContent(), /^Slave ID \/ Unit ID/);
    const r = await assertPopupOnTop(popup);
    const consoleTop = (await box(page.getByTestId('console-panel'))).top;
    assert.ok(r.bottom > consoleTop, `the pop-up reaches over the console (${r.bottom} > ${consoleTop})`);
    const face = await popup.locator('div').nth(1).evaluate((e) => getComputedStyle(e).fontFamily);
    assert.match(face, /^Inter/);
    await page.keyboard.press('Escape');
    await popup.waitFor({ state: 'detached' });
  });

  it('should show the Float32 help of the Explorer table whole, in the text face', async () => {
    await fill('IP Adres', '127.0.0.1');
    await fill('Poort', peer.port);
    await page.getByRole('button', { name: 'Connect', exact: true }).click();
    await page.getByRole('button', { name: 'Disconnect' }).waitFor();
    await tab('Explorer').click();
    await page.getByRole('textbox', { name: 'Aantal', exact: true }).fill('2');
    await page.getByRole('button', { name: 'Read', exact: true }).click();
    const table = page.getByTestId('values-table');
    await table.locator('tr[data-row="1"]').waitFor();
    await table.locator('th', { hasText: 'Float32' }).locator('button').click();
    const popup = page.getByRole('tooltip');
    await popup.waitFor();
    assert.match(await popup.textContent(), /^Modbus stuurt 16-bit registers/);
    await assertPopupOnTop(popup);
    const style = await popup.locator('div').first().evaluate((e) => {
      const s = getComputedStyle(e);
      return [s.fontFamily.split(',')[0], s.fontSize];
    });
    assert.deepEqual(style, ['Inter', '11px']);
    // A press outside closes it.
    await page.mouse.click(100, 30);
    await popup.waitFor({ state: 'detached' });
  });

  it('should lay the write dialog over the whole window and keep it open on a tab bar click', async () => {
    const dashboard = await box(tab('Dashboard'));
    await page.getByTestId('write-section').getByRole('button', { name: 'Schrijf' }).click();
    const dialog = page.getByRole('dialog', { name: 'Register Schrijven' });
    await dialog.waitFor();
    const overlay = await box(page.locator('[data-overlay]'));
    assert.deepEqual(
      [overlay.left, overlay.top, overlay.width, overlay.height],
      [0, 0, VIEW.width, VIEW.height],
    );
    // The tab bar's top strip, the middle of a tab, the sidebar and the console.
    for (const [x, y] of [
      [dashboard.left + 10, 3],
      [dashboard.left + dashboard.width / 2, dashboard.top + dashboard.height / 2],
      [100, 300],
      [700, VIEW.height - 20],
    ]) {
      await page.mouse.click(x, y);
    }
    assert.equal(await dialog.count(), 1, 'the dialog stays');
    assert.equal(await tab('Explorer').getAttribute('aria-selected'), 'true');
    assert.equal(await tab('Dashboard').getAttribute('aria-selected'), 'false');
    await dialog.getByRole('button', { name: 'Annuleren' }).click();
    await dialog.waitFor({ state: 'detached' });
    await tab('Dashboard').click();
    await waitFor(async () => (await tab('Dashboard').getAttribute('aria-selected')) === 'true', {
      message: 'the page takes clicks again',
    });
  });
});
