// The frame in Chromium against the real back end: tabs, keys, overlay, toasts, demo mode.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { launchApp, waitFor } from './harness.mjs';

const TAB_LABELS = ['Connect', 'Discover', 'Explorer', 'Scanner', 'Dashboard', 'Logger', 'Templates'];

describe('page frame', () => {
  let app;
  let page;
  before(async () => {
    app = await launchApp({});
    page = app.page;
  });
  after(async () => {
    await app?.close();
  });

  const activeTab = () => page.locator('[data-testid="tab-content"]').getAttribute('data-tab');
  const selectedLabels = () => page.locator('[role="tab"][aria-selected="true"]').allTextContents();
  // Dispatches a synthetic key-down on the window and tells whether the page prevented it.
  const prevented = (init) =>
    page.evaluate((i) => {
      const e = new KeyboardEvent('keydown', { ...i, bubbles: true, cancelable: true });
      window.dispatchEvent(e);
      return e.defaultPrevented;
    }, init);

  it('should show the seven tabs in order and start on Connect', async () => {
    assert.deepEqual(await page.locator('[role="tab"]').allTextContents(), TAB_LABELS);
    assert.equal(await activeTab(), 'connect');
    assert.equal(await page.title(), 'Plovarin Diagnostics');
    assert.equal(await page.evaluate(() => document.documentElement.lang), 'nl');
  });

  it('should switch tabs by click and by Ctrl or Cmd with a digit', async () => {
    for (const [i, label] of TAB_LABELS.entries()) {
      await page.getByRole('tab', { name: label }).click();
      assert.equal(await activeTab(), label.toLowerCase());
      assert.deepEqual(await selectedLabels(), [label]);
      await page.keyboard.press(`${i % 2 ? 'Meta' : 'Control'}+${((i + 1) % 7) + 1}`);
      assert.equal(await activeTab(), TAB_LABELS[(i + 1) % 7].toLowerCase());
    }
    await page.keyboard.press('Control+4');
    for (const key of ['8', '9', '0']) {
      assert.equal(await prevented({ key, ctrlKey: true }), false);
      assert.equal(await activeTab(), 'scanner');
    }
    for (const init of [{ key: 'r', ctrlKey: true }, { key: 's', metaKey: true }, { key: 'F5' }]) {
      assert.equal(await prevented(init), false);
    }
    assert.equal(await prevented({ key: '3', ctrlKey: true }), true);
    assert.equal(await activeTab(), 'explorer');
  });

  it('should keep the page when the active tab is chosen again, and start it afresh after leaving', async () => {
    await page.keyboard.press('Control+1');
    await page.evaluate(() => {
      document.querySelector('[data-testid="tab-content"]').dataset.marker = 'kept';
    });
    await page.keyboard.press('Control+n');
    await page.getByRole('tab', { name: 'Connect' }).click();
    assert.equal(await page.locator('[data-testid="tab-content"]').getAttribute('data-marker'), 'kept');

    await page.keyboard.press('Control+7');
    const search = page.getByPlaceholder('Zoek op fabrikant, model, of trefwoord...');
    await search.fill('eastron');
    await page.keyboard.press('Control+1');
    await page.keyboard.press('Control+7');
    assert.equal(await search.inputValue(), '');
  });

  it('should focus the Templates search box on Ctrl+K, also while typing elsewhere', async () => {
    await page.keyboard.press('Control+2');
    const consoleSearch = page.getByPlaceholder('Zoek hex...');
    await consoleSearch.focus();
    await page.keyboard.press('Control+Shift+K');
    await waitFor(() => page.evaluate(() => document.activeElement?.getAttribute('placeholder')?.startsWith('Zoek op')), {
      timeoutMs: 3000,
      message: 'the Templates search box to get the focus',
    });
    assert.equal(await activeTab(), 'templates');
    assert.equal(await consoleSearch.inputValue(), '');
  });

  it('should act on a shortcut while a text field has the focus without typing into it', async () => {
    const consoleSearch = page.getByPlaceholder('Zoek hex...');
    await consoleSearch.focus();
    await page.keyboard.press('Control+5');
    assert.equal(await activeTab(), 'dashboard');
    assert.equal(await consoleSearch.inputValue(), '');
  });

  it('should open Connect from the Dashboard button', async () => {
    await page.keyboard.press('Control+5');
    await page.getByRole('button', { name: 'Apparaat toevoegen' }).click();
    assert.equal(await activeTab(), 'connect');
  });

  it('should toggle the console with Ctrl+L and with its own button', async () => {
    const panel = page.locator('[data-testid="console-panel"]');
    const height = async () => Math.round((await panel.boundingBox()).height);
    await waitFor(async () => (await height()) === 200, { message: 'console at 200 px' });
    await page.keyboard.press('Control+l');
    await waitFor(async () => (await height()) === 36, { message: 'console closed at 36 px' });
    assert.equal(await page.getByPlaceholder('Zoek hex...').count(), 0);
    await page.keyboard.press('Control+Shift+L');
    await waitFor(async () => (await height()) === 200, { message: 'console open again' });
    await page.getByRole('button', { name: 'Console', exact: true }).click();
    await waitFor(async () => (await height()) === 36, { message: 'console closed by its button' });
    await page.getByRole('button', { name: 'Console', exact: true }).click();
    await waitFor(async () => (await height()) === 200, { message: 'console reopened by its button' });
  });

  it('should show and hide the shortcut overlay', async () => {
    const overlay = page.locator('[data-testid="shortcut-overlay"]');
    await page.keyboard.press('Control+/');
    await overlay.waitFor();
    assert.equal(await overlay.locator('kbd').count(), 9);
    assert.equal(await overlay.locator('kbd').first().textContent(), 'Ctrl+1 \u2026 7');
    assert.ok((await overlay.textContent()).includes('Keyboard Shortcuts'));
    await page.keyboard.press('Escape');
    await overlay.waitFor({ state: 'detached' });

    await page.keyboard.press('Control+Shift+?');
    await overlay.waitFor();
    await overlay.getByText('Keyboard Shortcuts').click();
    assert.equal(await overlay.count(), 1, 'a click inside the panel keeps it');
    await page.mouse.click(20, 20);
    await overlay.waitFor({ state: 'detached' });

    await page.keyboard.press('Meta+/');
    await overlay.waitFor();
    await overlay.getByRole('button', { name: 'Sluiten' }).click();
    await overlay.waitFor({ state: 'detached' });
    assert.equal(await prevented({ key: 'Escape' }), false);
  });

  it('should toggle demo mode with two toasts that leave after 3.5 s', async () => {
    const banner = page.locator('[data-testid="demo-banner"]');
    const toasts = page.locator('[data-testid="toasts"] [role="status"]');
    await page.keyboard.press('Control+Shift+D');
    await banner.waitFor();
    assert.equal(await banner.textContent(), 'DEMO MODE \u2014 Ctrl+Shift+D om uit te schakelen');
    await page.keyboard.press('Meta+Shift+D');
    await banner.waitFor({ state: 'detached' });
    assert.deepEqual(await toasts.allTextContents(), ['Demo mode ingeschakeld', 'Demo mode uitgeschakeld']);
    const started = Date.now();
    await waitFor(async () => (await toasts.count()) === 0, { timeoutMs: 8000, message: 'toasts to leave' });
    assert.ok(Date.now() - started > 2000, 'toasts stay for their lifetime');
  });

  it('should close a toast at once with its button', async () => {
    const toasts = page.locator('[data-testid="toasts"] [role="status"]');
    await page.keyboard.press('Control+Shift+D');
    await toasts.first().waitFor();
    await toasts.first().getByRole('button', { name: 'Sluiten' }).click();
    assert.equal(await toasts.count(), 0);
    await page.keyboard.press('Control+Shift+D');
  });

  it('should show the demo devices and console traffic in demo mode', async () => {
    const sidebar = page.locator('[data-testid="sidebar"]');
    const counts = page.locator('[data-testid="console-counts"]');
    assert.ok((await sidebar.textContent()).includes('Geen verbindingen'));
    assert.equal(await counts.textContent(), 'TX: 0RX: 0Errors: 0');
    await page.keyboard.press('Control+Shift+D');
    await waitFor(async () => (await counts.textContent()) === 'TX: 14RX: 12Errors: 2', { message: 'demo counts' });
    const text = await sidebar.textContent();
    for (const name of ['Eastron SDM72D-M', 'Warmtepomp Daikin', 'Laadpaal ABB Terra', 'COM3 @ 9600-8N1']) {
      assert.ok(text.includes(name), name);
    }
    assert.ok(!text.includes('Geen verbindingen'));
    assert.equal(await page.locator('[data-testid="console-body"] [data-row]').count(), 28);
    await page.keyboard.press('Control+Shift+D');
    await waitFor(async () => (await sidebar.textContent()).includes('Geen verbindingen'), { message: 'empty links' });
  });

  it('should never scroll the page as a whole', async () => {
    const sizes = await page.evaluate(() => ({
      sw: document.documentElement.scrollWidth,
      sh: document.documentElement.scrollHeight,
      w: window.innerWidth,
      h: window.innerHeight,
      overflow: getComputedStyle(document.body).overflow,
    }));
    assert.equal(sizes.overflow, 'hidden');
    assert.ok(sizes.sw <= sizes.w && sizes.sh <= sizes.h, JSON.stringify(sizes));
  });
});
