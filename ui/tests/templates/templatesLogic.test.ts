import { describe, expect, it } from 'vitest';
import {
  addTag,
  addressHex,
  cardTags,
  categoryLabel,
  choicesWith,
  copyForEdit,
  createListGate,
  emptyListText,
  fieldNumber,
  groupRegisters,
  handOffText,
  isUserTemplate,
  listArgs,
  newTemplate,
  newTemplateRegister,
  prettyText,
  sortTemplates,
  summaryLine,
  templateByteOrder,
  toggleGroup,
  type TemplateRegister,
  type TemplateSummary,
} from '../../src/templates/templatesLogic';

const summary = (manufacturer: string, model: string, id = `${manufacturer}/${model}`): TemplateSummary => ({
  id,
  manufacturer,
  model,
  description: '',
  category: 'energy-meter',
  register_count: 0,
  tags: [],
  source: 'builtin',
});

const reg = (patch: Partial<TemplateRegister>): TemplateRegister => ({ ...newTemplateRegister(), ...patch });

describe('list query', () => {
  it.each([
    ['', 'all', {}],
    ['   ', 'all', {}],
    [' kwh ', 'all', { search: 'kwh' }],
    ['SDM', 'energy-meter', { search: 'SDM', category: 'energy-meter' }],
    ['', 'charger', { category: 'charger' }],
  ])('search %j and category %j send %j', (search, category, want) => {
    expect(listArgs(search, category)).toEqual(want);
  });

  const answer = [
    summary('ABB', 'B23/B24'),
    summary('Eastron', 'SDM120'),
    summary('Eastron', 'SDM230'),
    summary('Eastron', 'SDM630'),
    summary('Eastron', 'SDM72D-M'),
    summary('Zeta', 'A1'),
  ];

  it.each([
    ['alpha', ['A1', 'B23/B24', 'SDM120', 'SDM230', 'SDM630', 'SDM72D-M']],
    ['manufacturer', ['B23/B24', 'SDM120', 'SDM230', 'SDM630', 'SDM72D-M', 'A1']],
  ] as const)('sort %s orders the models %j', (sort, models) => {
    expect(sortTemplates(answer, sort).map((t) => t.model)).toEqual(models);
  });

  it('keeps the order of the answer for entries that compare equal, and leaves the answer alone', () => {
    const list = [summary('X', 'M', 'first'), summary('A', 'M', 'second'), summary('X', 'M', 'third')];
    expect(sortTemplates(list, 'alpha').map((t) => t.id)).toEqual(['first', 'second', 'third']);
    expect(sortTemplates(list, 'manufacturer').map((t) => t.id)).toEqual(['second', 'first', 'third']);
    expect(list.map((t) => t.id)).toEqual(['first', 'second', 'third']);
  });
});

describe('list gate', () => {
  // Each case: queries issued, then answers in arrival order; which are applied,
  // and which settle the loading mark.
  it.each([
    ['in order', 2, [1, 2], [true, true], [false, true]],
    ['older after newer', 2, [2, 1], [true, false], [true, false]],
    ['three, middle last', 3, [1, 3, 2], [true, true, false], [false, true, false]],
    ['three, reversed', 3, [3, 2, 1], [true, false, false], [true, false, false]],
  ])('%s', (_name, issued, arrivals, applied, latest) => {
    const gate = createListGate();
    for (let i = 0; i < issued; i++) gate.begin();
    expect(arrivals.map((seq) => gate.isLatest(seq))).toEqual(latest);
    expect(arrivals.map((seq) => gate.accept(seq))).toEqual(applied);
  });

  it('numbers queries from 1 upwards', () => {
    const gate = createListGate();
    expect([gate.begin(), gate.begin(), gate.begin()]).toEqual([1, 2, 3]);
  });
});

describe('cards', () => {
  it.each([
    ['builtin', false],
    ['user', true],
    ['', true],
    ['Builtin', true],
  ])('source %j is a user template: %s', (source, want) => expect(isUserTemplate(source)).toBe(want));

  it.each([
    ['energy-meter', 'Energiemeter'],
    ['other', 'Overig'],
    ['all', 'Alle'],
    ['pump-x', 'pump-x'],
    ['', ''],
  ])('category %j is labelled %j', (value, label) => expect(categoryLabel(value)).toBe(label));

  it.each([
    [[], [], 0],
    [['a', 'b', 'c', 'd', 'e'], ['a', 'b', 'c', 'd', 'e'], 0],
    [['a', 'b', 'c', 'd', 'e', 'f', 'g'], ['a', 'b', 'c', 'd', 'e'], 2],
  ])('tags %j show %j and +%d', (tags, shown, more) => expect(cardTags(tags)).toEqual({ shown, more }));

  it.each([
    ['', 'Geen templates beschikbaar'],
    [' ', 'Geen templates gevonden voor deze zoekopdracht'],
    ['zzz', 'Geen templates gevonden voor deze zoekopdracht'],
  ])('an empty list with search %j says %j', (search, text) => expect(emptyListText(search)).toBe(text));
});

describe('detail view', () => {
  it.each([
    [[], 'rtu', ' | 0 registers | RTU'],
    [[reg({ function_code: 4 }), reg({ function_code: 3 }), reg({ function_code: 4 })], 'tcp', 'FC04, FC03 | 3 registers | TCP'],
    [[reg({ function_code: 16 })], 'Rtu', 'FC16 | 1 registers | RTU'],
  ])('registers %#, protocol %j give %j', (registers, protocol, line) => {
    expect(summaryLine({ registers, protocol })).toBe(line);
  });

  it.each([
    [[], 'ABCD'],
    [[reg({ byte_order: '' })], 'ABCD'],
    [[reg({ byte_order: 'CDAB' }), reg({ byte_order: 'AB' })], 'CDAB'],
  ])('byte order of registers %# is %j', (registers, order) => expect(templateByteOrder({ registers })).toBe(order));

  it.each([
    [0, '0x0000'],
    [42, '0x002A'],
    [65535, '0xFFFF'],
  ])('address %d is written %j', (address, text) => expect(addressHex(address)).toBe(text));

  it('groups registers by first appearance and keeps their stored order, the empty group included', () => {
    const regs = [
      reg({ address: 0, group: 'Spanning' }),
      reg({ address: 6, group: 'Stroom' }),
      reg({ address: 2, group: 'Spanning' }),
      reg({ address: 9, group: '' }),
      reg({ address: 1, group: 'Stroom' }),
    ];
    expect(groupRegisters(regs).map((g) => [g.name, g.registers.map((r) => r.address)])).toEqual([
      ['Spanning', [0, 2]],
      ['Stroom', [6, 1]],
      ['', [9]],
    ]);
    expect(groupRegisters([])).toEqual([]);
  });

  it('opens and closes one group without touching the others', () => {
    const open = new Set(['A', 'B']);
    expect([...toggleGroup(open, 'A')]).toEqual(['B']);
    expect([...toggleGroup(toggleGroup(open, 'A'), 'A')].sort()).toEqual(['A', 'B']);
    expect([...open]).toEqual(['A', 'B']);
  });
});

describe('editor', () => {
  it('starts a new template with one default register', () => {
    expect(newTemplate()).toEqual({
      id: '',
      manufacturer: '',
      model: '',
      description: '',
      category: 'energy-meter',
      protocol: 'rtu',
      default_baud: 9600,
      default_parity: 'N',
      default_slave_id: 1,
      registers: [
        {
          address: 0,
          function_code: 4,
          data_type: 'float32',
          byte_order: 'ABCD',
          label: '',
          unit: '',
          scale: 1,
          description: '',
          group: 'Algemeen',
        },
      ],
      tags: [],
      source: 'user',
      version: '1.0',
    });
  });

  it('copies a template as a new user template without sharing its lists', () => {
    const original = { ...newTemplate(), id: 'eastron-sdm630', model: 'SDM630', source: 'builtin', tags: ['kWh'] };
    const copy = copyForEdit(original);
    expect(copy).toMatchObject({ id: '', source: 'user', model: 'SDM630 (kopie)', tags: ['kWh'] });
    copy.tags.push('x');
    copy.registers[0].label = 'changed';
    expect(original.tags).toEqual(['kWh']);
    expect(original.registers[0].label).toBe('');
    expect(Object.keys(copy)).toEqual(Object.keys(original));
  });

  it.each([
    [['kWh'], 'RS485', ['kWh', 'RS485'], ''],
    [['kWh'], '  3-fase ', ['kWh', '3-fase'], ''],
    [['kWh'], 'kWh', ['kWh'], ''],
    [['kWh'], '   ', ['kWh'], '   '],
    [[], '', [], ''],
  ])('tags %j with input %j become %j and leave %j', (tags, input, want, left) => {
    expect(addTag(tags, input)).toEqual({ tags: want, input: left });
  });

  it.each([
    ['', 0],
    ['  ', 0],
    ['12', 12],
    ['0.01', 0.01],
    ['-1', -1],
    ['300', 300],
    ['abc', 0],
  ])('number field %j holds %d', (text, want) => expect(fieldNumber(text)).toBe(want));

  it('adds the record’s own value to a choice only when it is none of the offered ones', () => {
    const offered = [{ value: '3', label: 'FC03' }];
    expect(choicesWith(offered, '3')).toBe(offered);
    expect(choicesWith(offered, '6')).toEqual([...offered, { value: '6', label: '6' }]);
  });
});

describe('texts for the clipboard and the Explorer', () => {
  const loaded = { ...newTemplate(), id: 'x', registers: [reg({ scale: 1.0 })] };

  it('writes the hand-off compactly, keys in the answered order, scale 1.0 as 1', () => {
    const text = handOffText(loaded);
    expect(text.startsWith('{"id":"x","manufacturer":""')).toBe(true);
    expect(text).toContain('"scale":1,');
    expect(text).not.toMatch(/\s"/);
  });

  it('writes the editor copy with two spaces of indent, the empty id included', () => {
    const text = prettyText(newTemplate());
    expect(text.startsWith('{\n  "id": "",\n  "manufacturer": ""')).toBe(true);
    expect(text).toContain('\n    {\n      "address": 0,');
    expect(JSON.parse(text)).toEqual(newTemplate());
  });
});
