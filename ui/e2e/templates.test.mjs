// The Templates tab in Chromium against the real back end: list, detail view, editor,
// import and export, delete, and the hand-off to the Explorer.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { launchApp, waitFor } from './harness.mjs';
import { startTcpPeer } from './peers.mjs';

const BUILTIN_MODELS = ['B23/B24', 'SDM120', 'SDM230', 'SDM630', 'SDM72D-M'];

const SDM630_GROUPS = [
  'Spanning (3)',
  'Stroom (4)',
  'Vermogen (11)',
  'Power Factor (3)',
  'Fasehoek (3)',
  'Totaal (8)',
  'Systeem (1)',
  'Energie (8)',
  'Demand (13)',
  'Lijnspanning (4)',
  'THD (6)',
  'Energie Reset (6)',
  'Energie Fase (9)',
];

function userTemplate(patch) {
  return {
    id: '',
    manufacturer: 'Zeta',
    model: 'A1',
    description: 'Laadpaal van de test',
    category: 'charger',
    protocol: 'tcp',
    default_baud: 9600,
    default_parity: 'N',
    default_slave_id: 1,
    registers: [],
    tags: ['t1', 't2', 't3', 't4', 't5', 't6', 't7'],
    source: 'user',
    version: '1.0',
    ...patch,
  };
}

describe('templates tab', () => {
  let app;
  let page;
  before(async () => {
    app = await launchApp({});
    page = app.page;
    await page.getByRole('tab', { name: 'Templates', exact: true }).click();
    await waitFor(async () => (await cards().count()) === 5, { message: 'the five built-in cards' });
  });
  after(async () => {
    await app?.close();
  });

  const cards = () => page.locator('[data-testid="template-cards"] [data-template]');
  const models = () => cards().locator('[data-field="model"]').allTextContents();
  const card = (id) => page.locator(`[data-template="${id}"]`);
  const cardByModel = (model) => cards().filter({ has: page.locator('[data-field="model"]', { hasText: new RegExp(`^${model.replace(/[()/]/g, '\\$&')}$`) }) });
  const search = () => page.getByPlaceholder('Zoek op fabrikant, model, of trefwoord...');
  const choose = (label, value) => page.getByRole('combobox', { name: label, exact: true }).selectOption(value);
  const stored = async () => (await app.host.request('list_templates')).ok;
  const load = async (id) => (await app.host.request('load_template', { id })).ok;
  const modelsSettle = (want, message) =>
    waitFor(async () => JSON.stringify(await models()) === JSON.stringify(want), { message });
  const importBox = () => page.getByTestId('template-import');
  const field = (name) => page.getByRole('textbox', { name, exact: true });
  const numberField = (name) => page.getByRole('spinbutton', { name, exact: true });

  it('should search on every keystroke, trimmed, across models, makers and tags', async () => {
    await search().pressSequentially('kwh');
    await modelsSettle(BUILTIN_MODELS, 'every built-in has the tag kWh');
    await search().fill('sdm2');
    await modelsSettle(['SDM230'], 'one model');
    await search().fill('  ABB ');
    await modelsSettle(['B23/B24'], 'the maker, in capitals and with spaces');
    await search().fill('bidirectioneel');
    await modelsSettle(['SDM230'], 'a tag');
    await search().fill('   ');
    await modelsSettle(BUILTIN_MODELS, 'spaces alone filter nothing');
    await search().fill('zzz');
    await page.getByTestId('templates-empty').waitFor();
    assert.equal(await page.getByTestId('templates-empty').textContent(), 'Geen templates gevonden voor deze zoekopdracht');
    await search().fill('');
    await modelsSettle(BUILTIN_MODELS, 'the whole list again');
  });

  it('should filter by category and sort by model or by maker', async () => {
    await choose('Categorie', 'charger');
    await page.getByTestId('templates-empty').waitFor();
    assert.equal(await page.getByTestId('templates-empty').textContent(), 'Geen templates beschikbaar');

    const saved = await app.host.request('save_user_template', { template: userTemplate({}) });
    assert.ok(saved.ok, JSON.stringify(saved));
    await choose('Categorie', 'energy-meter');
    await modelsSettle(BUILTIN_MODELS, 'the energy meters only');
    await choose('Categorie', 'charger');
    await modelsSettle(['A1'], 'the charger');
    const own = cardByModel('A1');
    assert.match(await own.textContent(), /0 registersLaadpaalEigen/);
    assert.deepEqual(await own.locator('[data-field="tags"] span').allTextContents(), ['t1', 't2', 't3', 't4', 't5', '+2']);
    assert.equal(await own.getByRole('button', { name: 'Verwijder' }).count(), 1);

    await choose('Categorie', 'all');
    await modelsSettle(['A1', ...BUILTIN_MODELS], 'sorted by model: the Zeta card first');
    await choose('Sortering', 'manufacturer');
    await modelsSettle([...BUILTIN_MODELS, 'A1'], 'sorted by maker: ABB, the Eastrons by model, Zeta');
    for (const id of ['eastron-sdm630', 'abb-b23-b24']) {
      assert.equal(await card(id).locator('[data-field="own"]').count(), 0);
      assert.equal(await card(id).getByRole('button', { name: 'Verwijder' }).count(), 0);
    }
    assert.deepEqual(
      await card('eastron-sdm630').locator('[data-field="tags"] span').allTextContents(),
      ['energiemeter', '3-fase', 'DIN-rail', 'kWh', 'RS485', '+1'],
    );
    await choose('Sortering', 'alpha');
    await modelsSettle(['A1', ...BUILTIN_MODELS], 'back to the model order');
  });

  it('should show the SDM630 register map by group, and fold a group away', async () => {
    await card('eastron-sdm630').getByRole('button', { name: 'Details' }).click();
    const detail = page.getByTestId('template-detail');
    await detail.waitFor();
    const summary = await detail.getByTestId('template-summary').innerText();
    assert.match(summary, /3-fase energiemeter, uitgebreide meetwaarden/);
    assert.match(summary, /FC04 \| 79 registers \| RTU/);
    assert.match(summary, /Baud: 9600 \| Parity: N \| Slave: 1/);
    assert.match(summary, /Byte order: ABCD/);
    assert.deepEqual(await detail.locator('section[data-group] > button').allTextContents(), SDM630_GROUPS);
    assert.equal(await detail.locator('tbody tr').count(), 79);
    assert.deepEqual(await detail.locator('thead').first().locator('th').allTextContents(), [
      'Adres',
      'FC',
      'Label',
      'Eenheid',
      'Type',
      'Bytes',
      'Beschrijving',
    ]);
    assert.deepEqual(await detail.locator('tbody tr').first().locator('td').allTextContents(), [
      '0x0000',
      'FC04',
      'Voltage L1',
      'V',
      'float32',
      'ABCD',
      'Fase 1 spanning',
    ]);
    const demand = detail.locator('section[data-group="Demand"]');
    const demandAddresses = await demand.locator('tbody tr td:first-child').allTextContents();
    assert.equal(demandAddresses.filter((a) => a === '0x0102').length, 2, 'address 258 twice, in stored order');
    assert.equal(demandAddresses[0], '0x0100');

    await demand.locator('> button').click();
    assert.equal(await demand.locator('table').count(), 0);
    assert.equal(await demand.locator('> button').getAttribute('aria-expanded'), 'false');
    assert.equal(await detail.locator('tbody tr').count(), 79 - 13, 'only the closed group is hidden');

    await page.getByRole('button', { name: 'Terug' }).click();
    await modelsSettle(['A1', ...BUILTIN_MODELS], 'the list as it was');
  });

  it('should keep the editor open with the refusal on a bad save, and store one template per press', async () => {
    await page.getByRole('button', { name: 'Nieuw template' }).click();
    const editor = page.getByTestId('template-editor');
    await editor.waitFor();
    await field('Fabrikant').fill('Acme');
    await field('Model').fill('Meter 9');
    const tagInput = page.getByPlaceholder('Nieuwe tag...');
    await tagInput.fill(' pv ');
    await tagInput.press('Enter');
    await tagInput.fill('pv');
    await page.getByRole('button', { name: 'Tag toevoegen' }).click();
    assert.equal(await tagInput.inputValue(), '', 'a tag that is present only empties the input');
    await tagInput.fill('   ');
    await tagInput.press('Enter');
    assert.equal(await tagInput.inputValue(), '   ', 'spaces change nothing');
    assert.deepEqual(await editor.locator('[data-tag]').allTextContents(), ['pv']);

    await page.getByRole('button', { name: 'Register toevoegen' }).click();
    const row = (i) => editor.locator(`[data-testid="editor-registers"] tr[data-row="${i}"]`);
    await row(1).getByRole('spinbutton', { name: 'Adres' }).fill('12');
    await row(1).getByRole('combobox', { name: 'FC' }).selectOption('3');
    await row(1).getByRole('combobox', { name: 'Type' }).selectOption('uint16');
    await row(1).getByRole('combobox', { name: 'Bytes' }).selectOption('AB');
    await row(1).getByRole('textbox', { name: 'Label' }).fill('Status');
    await row(1).getByRole('spinbutton', { name: 'Schaal' }).fill('0.01');
    await row(1).getByRole('textbox', { name: 'Groep' }).fill('Systeem');
    assert.match(await editor.innerText(), /Registers \(2\)/);

    await numberField('Default Slave ID').fill('300');
    await page.getByRole('button', { name: 'Opslaan' }).click();
    const refusal = page.getByTestId('template-save-error');
    await refusal.waitFor();
    assert.match(await refusal.textContent(), /save_user_template.*`300`.*u8/);
    assert.equal(await field('Model').inputValue(), 'Meter 9', 'the editor keeps what was typed');
    assert.equal((await stored()).filter((t) => t.manufacturer === 'Acme').length, 0);

    await numberField('Default Slave ID').fill('');
    await numberField('Default Slave ID').fill('7');
    // Two presses in one task: the second lands before the button is drawn disabled.
    await page.getByRole('button', { name: 'Opslaan' }).evaluate((b) => {
      b.click();
      b.click();
    });
    await modelsSettle(['A1', 'B23/B24', 'Meter 9', ...BUILTIN_MODELS.slice(1)], 'the saved template in the list');
    const mine = (await stored()).filter((t) => t.manufacturer === 'Acme');
    assert.equal(mine.length, 1, 'one press stores one template');
    const full = await load(mine[0].id);
    assert.equal(full.source, 'user');
    assert.equal(full.default_slave_id, 7);
    assert.deepEqual(full.tags, ['pv']);
    assert.deepEqual(full.registers[1], {
      address: 12,
      function_code: 3,
      data_type: 'uint16',
      byte_order: 'AB',
      label: 'Status',
      unit: '',
      scale: 0.01,
      description: '',
      group: 'Systeem',
    });
    assert.equal(await cardByModel('Meter 9').locator('[data-field="own"]').textContent(), 'Eigen');
  });

  it('should delete a user template at once, and show why a delete fails', async () => {
    await cardByModel('Meter 9').getByRole('button', { name: 'Verwijder' }).click();
    await modelsSettle(['A1', ...BUILTIN_MODELS], 'the card gone');
    assert.equal((await stored()).filter((t) => t.manufacturer === 'Acme').length, 0);

    const gone = cardByModel('A1');
    const id = await gone.getAttribute('data-template');
    assert.equal((await app.host.request('delete_user_template', { id })).ok, null);
    await gone.getByRole('button', { name: 'Verwijder' }).click();
    await page.getByTestId('template-delete-error').waitFor();
    assert.match(await page.getByTestId('template-delete-error').textContent(), /^Not found: /);
    await search().fill('a');
    await search().fill('');
    await modelsSettle(BUILTIN_MODELS, 'the list without the deleted one');
  });

  it('should copy and edit a built-in into a new user template, leaving the built-in as it was', async () => {
    const before = await load('eastron-sdm630');
    await card('eastron-sdm630').getByRole('button', { name: 'Details' }).click();
    await page.getByRole('button', { name: 'Kopieer en bewerk' }).click();
    await page.getByTestId('template-editor').waitFor();
    assert.equal(await field('Model').inputValue(), 'SDM630 (kopie)');
    assert.equal(await page.locator('[data-testid="editor-registers"] tbody tr').count(), 79);
    await field('Beschrijving').fill('Eigen variant');
    await page.getByRole('button', { name: 'Opslaan' }).click();
    await modelsSettle([...BUILTIN_MODELS.slice(0, 4), 'SDM630 (kopie)', 'SDM72D-M'], 'the copy beside the original');

    assert.deepEqual(await load('eastron-sdm630'), before);
    const copy = (await stored()).find((t) => t.model === 'SDM630 (kopie)');
    assert.equal(copy.source, 'user');
    assert.equal(copy.register_count, 79);
    assert.equal(copy.description, 'Eigen variant');
    assert.notEqual(copy.id, 'eastron-sdm630');
  });

  it('should export to the clipboard and import it back as a separate user card', async () => {
    await card('eastron-sdm120').getByRole('button', { name: 'Export JSON' }).click();
    const text = await waitFor(
      async () => {
        const t = await page.evaluate(() => navigator.clipboard.readText());
        return t.includes('"eastron-sdm120"') ? t : null;
      },
      { message: 'the export on the clipboard' },
    );
    assert.match(text, /^\{\n {2}"id": "eastron-sdm120",\n/);

    await page.getByRole('button', { name: 'Importeer', exact: true }).first().click();
    const box = importBox().getByRole('textbox', { name: 'Plak template JSON:' });
    const importButton = importBox().getByRole('button', { name: 'Importeer', exact: true });
    await box.fill('  \n ');
    await importButton.click();
    await page.waitForTimeout(200);
    assert.equal(await importBox().count(), 1, 'blank text sends nothing');
    assert.equal(await page.getByTestId('template-import-error').count(), 0);

    const broken = '{"id": "x", "manufacturer": 5}';
    await box.fill(broken);
    await importButton.click();
    await page.getByTestId('template-import-error').waitFor();
    assert.match(await page.getByTestId('template-import-error').textContent(), /^Invalid JSON: /);
    assert.equal(await box.inputValue(), broken, 'a refused import keeps its text');

    await box.fill(`\n${text}\n`);
    await importButton.evaluate((b) => {
      b.click();
      b.click();
    });
    await importBox().waitFor({ state: 'detached' });
    await waitFor(async () => (await cardByModel('SDM120').count()) === 2, { message: 'two SDM120 cards' });
    const both = cardByModel('SDM120');
    const ids = await both.evaluateAll((els) => els.map((e) => e.getAttribute('data-template')));
    const importedId = ids.find((i) => i !== 'eastron-sdm120');
    assert.ok(importedId);
    assert.equal(await card(importedId).locator('[data-field="own"]').textContent(), 'Eigen');
    assert.equal((await stored()).filter((t) => t.model === 'SDM120').length, 2, 'one press imports once');
    const imported = await load(importedId);
    assert.deepEqual({ ...imported, id: 'eastron-sdm120', source: 'builtin' }, await load('eastron-sdm120'));
  });

  it('should open the tab and focus its search box on Ctrl+K', async () => {
    await page.getByRole('tab', { name: 'Connect', exact: true }).click();
    await page.keyboard.press('Control+k');
    await waitFor(
      () => page.evaluate(() => document.activeElement?.getAttribute('placeholder') === 'Zoek op fabrikant, model, of trefwoord...'),
      { timeoutMs: 3000, message: 'the search box focused' },
    );
    await page.keyboard.type('b23');
    await modelsSettle(['B23/B24'], 'typing goes into the search box');
    await search().fill('');
  });

  describe('hand-off to the Explorer', () => {
    let peer;
    before(async () => {
      peer = await startTcpPeer({ config: { unit: 1 } });
      await page.getByRole('tab', { name: 'Connect', exact: true }).click();
      await page.getByRole('textbox', { name: 'IP Adres', exact: true }).fill('127.0.0.1');
      await page.getByRole('textbox', { name: 'Poort', exact: true }).fill(String(peer.port));
      await page.getByRole('button', { name: 'Connect', exact: true }).click();
      await waitFor(async () => (await page.getByTestId('connect-status').textContent()) === `Verbonden met 127.0.0.1:${peer.port}`, {
        message: 'connected',
      });
    });
    after(async () => {
      await peer?.stop();
    });

    const activeTab = () => page.locator('[data-testid="tab-content"]').getAttribute('data-tab');
    // Waits for the Explorer with its banner and reads the preset it took over.
    const explorerPreset = async () => {
      await waitFor(async () => (await activeTab()) === 'explorer', { message: 'the Explorer' });
      await page.getByTestId('explorer-banner').waitFor();
      return {
        fc: await page.getByRole('combobox', { name: 'Function Code', exact: true }).inputValue(),
        start: await page.getByRole('textbox', { name: 'Start Adres', exact: true }).inputValue(),
        count: await page.getByRole('textbox', { name: 'Aantal', exact: true }).inputValue(),
        poll: await page.getByRole('combobox', { name: 'Poll interval', exact: true }).inputValue(),
        banner: (await page.getByTestId('explorer-banner').locator('span').textContent()) ?? '',
        left: await page.evaluate(() => sessionStorage.getItem('template_for_explorer')),
      };
    };

    it('should preset the read from a card and from the detail view', async () => {
      await page.getByRole('tab', { name: 'Templates', exact: true }).click();
      await card('eastron-sdm72d-m').getByRole('button', { name: 'Gebruik in Explorer' }).click();
      assert.deepEqual(await explorerPreset(), {
        fc: '4',
        start: '0',
        count: '76',
        poll: '1000',
        banner: 'Eastron SDM72D-M \u2014 28 registers geladen',
        left: null,
      });

      await page.getByRole('tab', { name: 'Templates', exact: true }).click();
      await card('eastron-sdm630').getByRole('button', { name: 'Details' }).click();
      await page.getByTestId('template-detail').getByRole('button', { name: 'Gebruik in Explorer' }).click();
      assert.deepEqual(await explorerPreset(), {
        fc: '4',
        start: '0',
        count: '125',
        poll: '1000',
        banner: 'Eastron SDM630 \u2014 79 registers geladen',
        left: null,
      });
    });
  });
});
