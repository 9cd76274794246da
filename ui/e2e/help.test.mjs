// Help buttons in Chromium: what each shows, how the panel opens and closes, and its width.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { buildFixture } from './fixtures/build.mjs';
import { launchApp } from './harness.mjs';
import { rmSync } from 'node:fs';

describe('help pop-ups', () => {
  let app;
  let page;
  let fixture;
  before(async () => {
    fixture = await buildFixture('help');
    app = await launchApp({ ...fixture, readySelector: '[data-testid="fixture"]' });
    page = app.page;
  });
  after(async () => {
    await app?.close();
    if (fixture) rmSync(fixture.distDir, { recursive: true, force: true });
  });

  const button = (id) => page.locator(`[data-testid="${id}"] button`);
  // Panels live at the top of the document; a button names its open panel.
  const panel = (id) =>
    page.locator(`xpath=//*[@role="tooltip"][@id=//*[@data-testid="${id}"]//button/@aria-controls]`);
  const openPanels = () => page.locator('[role="tooltip"]').count();

  it('should show a topic with its title, content and example box at 220 px', async () => {
    await button('slave').click();
    const p = panel('slave');
    await p.waitFor();
    const text = await p.textContent();
    assert.ok(text.startsWith('Slave ID / Unit ID'));
    assert.ok(text.includes('Bij TCP met één apparaat is slave ID meestal 1.'));
    assert.ok(text.endsWith('Slave ID 1 = eerste apparaat, Slave ID 2 = tweede, etc.'));
    assert.equal(Math.round((await p.boundingBox()).width), 220);
    const example = p.locator('div').nth(2);
    assert.equal(await example.evaluate((e) => getComputedStyle(e).color), 'rgb(96, 165, 250)');
    await button('slave').click();
    await p.waitFor({ state: 'detached' });
  });

  it('should show a topic without example, inline text alone, and a topic before text', async () => {
    await button('parity').click();
    assert.equal(await panel('parity').locator('div').count(), 2);
    await button('inline').click();
    assert.equal(await panel('parity').count(), 0, 'a press on another help button closes the first');
    assert.equal(await panel('inline').textContent(), 'Aantal stopbits na elk byte.');
    await button('both').click();
    const both = await panel('both').textContent();
    assert.ok(both.startsWith('CRC (Cyclic Redundancy Check)'));
    assert.ok(!both.includes('niet getoond'));
    await button('both').click();
  });

  it('should show no button for an unknown id without text or for empty text', async () => {
    assert.equal(await button('wrongcase').count(), 0);
    assert.equal(await button('empty').count(), 0);
  });

  it('should stay open on a press inside the panel and close on a press outside', async () => {
    await button('slave').click();
    await panel('slave').click();
    assert.equal(await openPanels(), 1);
    await page.mouse.click(900, 700);
    assert.equal(await openPanels(), 0);
  });

  it('should close every open panel on Escape, also from a text field', async () => {
    await button('slave').click();
    await button('parity').focus();
    await page.keyboard.press('Enter');
    assert.equal(await openPanels(), 2, 'a keyboard opening leaves the other open');
    await page.keyboard.press('Escape');
    assert.equal(await openPanels(), 0);

    await button('inline').click();
    await page.locator('[data-testid="field"]').focus();
    await page.keyboard.press('Escape');
    assert.equal(await openPanels(), 0);
  });
});
