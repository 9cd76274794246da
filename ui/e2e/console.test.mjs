// The console panel in Chromium: filter, search, pause, clear, copy and the height drag.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { launchApp, waitFor } from './harness.mjs';

describe('console panel', () => {
  let app;
  let page;
  before(async () => {
    app = await launchApp({});
    page = app.page;
  });
  after(async () => {
    await app?.close();
  });

  const body = () => page.locator('[data-testid="console-body"]');
  const rows = () => body().locator('[data-row]');
  const counts = () => page.locator('[data-testid="console-counts"]').textContent();
  const filterButton = (label) => page.locator('[data-testid="console-panel"] button', { hasText: new RegExp(`^${label}$`) });
  const search = () => page.getByPlaceholder('Zoek hex...');
  const demo = async (on) => {
    const isOn = (await page.locator('[data-testid="demo-banner"]').count()) > 0;
    if (isOn !== on) await page.keyboard.press('Control+Shift+D');
    await waitFor(async () => ((await page.locator('[data-testid="demo-banner"]').count()) > 0) === on, {
      message: `demo mode ${on}`,
    });
  };
  // Each count is coloured together with its label.
  const GREEN_400 = 'rgb(74, 222, 128)';
  const BLUE_400 = 'rgb(96, 165, 250)';
  const countColours = () =>
    page
      .locator('[data-testid="console-counts"] > span')
      .evaluateAll((spans) => spans.map((e) => getComputedStyle(e).color));
  const readClipboard = () => page.evaluate(() => navigator.clipboard.readText());
  const writeClipboard = (t) => page.evaluate((x) => navigator.clipboard.writeText(x), t);

  it('should show the empty text and zero counts with nothing logged', async () => {
    assert.equal(await body().textContent(), 'Raw Modbus frames verschijnen hier...');
    assert.equal(await counts(), 'TX: 0RX: 0Errors: 0');
    assert.deepEqual(await countColours(), [GREEN_400, BLUE_400, 'rgb(115, 115, 115)']);
  });

  it('should filter the demo lines by direction', async () => {
    await demo(true);
    const table = [
      ['Fouten', 2],
      ['TX', 14],
      ['RX', 12],
      ['Alle', 28],
    ];
    for (const [label, n] of table) {
      await filterButton(label).click();
      await waitFor(async () => (await rows().count()) === n, { message: `${label} shows ${n}` });
      assert.equal(await counts(), 'TX: 14RX: 12Errors: 2', 'counts ignore the filter');
    }
    assert.deepEqual(await countColours(), [GREEN_400, BLUE_400, 'rgb(248, 113, 113)']);
  });

  it('should search the message text only, trimmed and case-blind', async () => {
    await search().fill('  01 f4 ');
    await waitFor(async () => (await rows().count()) === 1, { message: 'one line with 01 F4' });
    assert.ok((await rows().first().textContent()).includes('01 F4'));
    await search().fill('Holding');
    await waitFor(async () => (await body().textContent()) === 'Geen resultaten voor dit filter', {
      message: 'description is not searched',
    });
    await search().fill('timeout');
    await filterButton('Fouten').click();
    await waitFor(async () => (await rows().count()) === 1, { message: 'search and filter combine' });
    await search().fill('');
    await filterButton('Alle').click();
    await waitFor(async () => (await rows().count()) === 28, { message: 'all lines again' });
  });

  it('should copy the shown lines as text and swallow a refused clipboard', async () => {
    await filterButton('Fouten').click();
    await writeClipboard('before');
    await page.getByTitle('Kopieer alles').click();
    const text = await waitFor(async () => {
      const t = await readClipboard();
      return t !== 'before' && t;
    }, { message: 'clipboard text' });
    const lines = text.split('\n');
    assert.equal(lines.length, 2);
    assert.match(lines[0], /^\[\d\d:\d\d:\d\d\] ERROR: 01 84 02 XX XX \u2014 Exception 02: Illegal Data Address \u2014 register 500 bestaat niet$/);
    assert.match(lines[1], /^\[\d\d:\d\d:\d\d\] ERROR: Timeout: geen antwoord van slave 10 binnen 1000ms \u2014 Controleer kabel, slave ID, en baudrate$/);

    const errors = [];
    page.on('pageerror', (e) => errors.push(e));
    await page.evaluate(() => {
      navigator.clipboard.writeText = () => Promise.reject(new DOMException('denied', 'NotAllowedError'));
    });
    await page.getByTitle('Kopieer alles').click();
    await page.waitForTimeout(200);
    assert.deepEqual(errors, []);
    await filterButton('Alle').click();
  });

  it('should freeze the view while paused and show the stores again on resume', async () => {
    await page.getByTitle('Pauzeer').click();
    await demo(false);
    assert.equal(await rows().count(), 28, 'the snapshot stays while demo mode goes off');
    assert.equal(await counts(), 'TX: 14RX: 12Errors: 2');
    await page.getByTitle('Wis console').click();
    assert.equal(await rows().count(), 28, 'a clear does not touch the snapshot');
    await page.getByTitle('Hervat').click();
    await waitFor(async () => (await body().textContent()) === 'Raw Modbus frames verschijnen hier...', {
      message: 'live view after resume',
    });
    assert.equal(await counts(), 'TX: 0RX: 0Errors: 0');
  });

  it('should keep the demo lines when the console is cleared in demo mode', async () => {
    await demo(true);
    await page.getByTitle('Wis console').click();
    assert.equal(await rows().count(), 28);
    await demo(false);
  });

  it('should limit the dragged height to half the window and to 100 px', async () => {
    const panel = page.locator('[data-testid="console-panel"]');
    const strip = page.locator('[data-testid="console-resize"]');
    const height = async () => Math.round((await panel.boundingBox()).height);
    const drag = async (dy) => {
      const box = await strip.boundingBox();
      const x = box.x + box.width / 2;
      const y = box.y + box.height / 2;
      await page.mouse.move(x, y);
      await page.mouse.down();
      await page.mouse.move(x, y + dy, { steps: 4 });
      await page.mouse.up();
    };
    await drag(-2000);
    await waitFor(async () => (await height()) === 400, { message: 'half of 800 px' });
    await drag(2000);
    await waitFor(async () => (await height()) === 100, { message: 'at least 100 px' });
    await drag(-50);
    await waitFor(async () => (await height()) === 150, { message: 'a plain drag upwards' });

    await page.keyboard.press('Control+l');
    await waitFor(async () => (await height()) === 36, { message: 'closed' });
    assert.equal((await panel.textContent()).trim(), 'Console');
    await page.mouse.move(400, 300);
    await page.keyboard.press('Control+l');
    await waitFor(async () => (await height()) === 150, { message: 'reopened at the dragged height' });
  });

  it('should put live lines after the demo lines and hold new ones back while paused', async (t) => {
    const probe = await app.host.request('list_profiles');
    if ('err' in probe && /not found/.test(probe.err)) return t.skip('the back end does not serve profiles yet');
    const saved = await app.host.request('save_profile', {
      profile: {
        id: null,
        name: 'Gesloten poort',
        conn_type: 'tcp',
        tcp_ip: '127.0.0.1',
        tcp_port: 1,
        rtu_port: null,
        rtu_baud: null,
        rtu_parity: null,
        rtu_stop_bits: null,
        slave_id: 1,
        registers: [],
      },
    });
    const row = page.locator(`[data-testid="sidebar-profiles"] [data-row="${saved.ok}"]`);
    await waitFor(async () => (await row.count()) === 1, { timeoutMs: 8000, message: 'the profile row' });
    const failedConnect = async (lines) => {
      await row.dblclick();
      await waitFor(async () => (await rows().count()) === lines, { message: `${lines} console lines` });
    };
    await page.getByTitle('Wis console').click();
    await failedConnect(2);
    await demo(true);
    await waitFor(async () => (await rows().count()) === 30, { message: 'demo and live lines' });
    const keys = await rows().evaluateAll((els) => els.map((e) => e.getAttribute('data-row')));
    assert.deepEqual(keys.slice(0, 2), ['demo-1', 'demo-2']);
    assert.deepEqual(keys.slice(28), ['live-2', 'live-1'], 'live lines newest first after the demo lines');
    assert.equal(await counts(), 'TX: 14RX: 12Errors: 3');

    await page.getByTitle('Pauzeer').click();
    await row.dblclick();
    await page.waitForTimeout(500);
    assert.equal(await rows().count(), 30, 'no new rows while paused');
    assert.equal(await counts(), 'TX: 14RX: 12Errors: 3');
    await page.getByTitle('Hervat').click();
    await waitFor(async () => (await rows().count()) === 32, { message: 'the held lines after resume' });
    const after = await rows().evaluateAll((els) => els.map((e) => e.getAttribute('data-row')));
    assert.deepEqual(after.slice(28), ['live-4', 'live-3', 'live-2', 'live-1']);

    await page.getByTitle('Wis console').click();
    await waitFor(async () => (await rows().count()) === 28, { message: 'only demo lines after a clear' });
    await demo(false);
    await failedConnect(2);
    const fresh = await rows().evaluateAll((els) => els.map((e) => e.getAttribute('data-row')));
    assert.deepEqual(fresh, ['live-2', 'live-1'], 'ids start again at 1 after a clear');
  });

  it('should stop following the mouse after the release', async () => {
    const panel = page.locator('[data-testid="console-panel"]');
    const before = Math.round((await panel.boundingBox()).height);
    await page.mouse.move(600, 200);
    await page.mouse.move(600, 100);
    await page.waitForTimeout(300);
    assert.equal(Math.round((await panel.boundingBox()).height), before);
  });
});
