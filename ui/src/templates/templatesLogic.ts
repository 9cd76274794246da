// Pure rules of the Templates tab: records, list query and order, card and
// detail texts, and the editor's changes to its record.

export interface TemplateRegister {
  address: number;
  function_code: number;
  data_type: string;
  byte_order: string;
  label: string;
  unit: string;
  scale: number;
  description: string;
  group: string;
}

export interface DeviceTemplate {
  id: string;
  manufacturer: string;
  model: string;
  description: string;
  category: string;
  protocol: string;
  default_baud: number;
  default_parity: string;
  default_slave_id: number;
  registers: TemplateRegister[];
  tags: string[];
  source: string;
  version: string;
}

export interface TemplateSummary {
  id: string;
  manufacturer: string;
  model: string;
  description: string;
  category: string;
  register_count: number;
  tags: string[];
  source: string;
}

export type SortValue = 'alpha' | 'manufacturer';

export const TEMPLATE_CATEGORIES: ReadonlyArray<{ value: string; label: string }> = [
  { value: 'all', label: 'Alle' },
  { value: 'energy-meter', label: 'Energiemeter' },
  { value: 'heat-pump', label: 'Warmtepomp' },
  { value: 'charger', label: 'Laadpaal' },
  { value: 'vfd', label: 'VFD' },
  { value: 'hvac', label: 'HVAC' },
  { value: 'other', label: 'Overig' },
];

export const EDITOR_CATEGORIES = TEMPLATE_CATEGORIES.filter((c) => c.value !== 'all');

export const SORTS: ReadonlyArray<{ value: SortValue; label: string }> = [
  { value: 'alpha', label: 'Alfabetisch' },
  { value: 'manufacturer', label: 'Fabrikant' },
];

export const PROTOCOLS: ReadonlyArray<{ value: string; label: string }> = [
  { value: 'rtu', label: 'RTU' },
  { value: 'tcp', label: 'TCP' },
];

export const EDITOR_FUNCTION_CODES: ReadonlyArray<{ value: string; label: string }> = [
  { value: '3', label: 'FC03' },
  { value: '4', label: 'FC04' },
];

export const DATA_TYPES = ['uint16', 'int16', 'uint32', 'int32', 'float32'] as const;
export const REGISTER_BYTE_ORDERS = ['ABCD', 'CDAB', 'BADC', 'DCBA', 'AB'] as const;

export const MAX_CARD_TAGS = 5;

export function newTemplateRegister(): TemplateRegister {
  return {
    address: 0,
    function_code: 4,
    data_type: 'float32',
    byte_order: 'ABCD',
    label: '',
    unit: '',
    scale: 1,
    description: '',
    group: 'Algemeen',
  };
}

export function newTemplate(): DeviceTemplate {
  return {
    id: '',
    manufacturer: '',
    model: '',
    description: '',
    category: 'energy-meter',
    protocol: 'rtu',
    default_baud: 9600,
    default_parity: 'N',
    default_slave_id: 1,
    registers: [newTemplateRegister()],
    tags: [],
    source: 'user',
    version: '1.0',
  };
}

/** The arguments of "list_templates": keys left out when they filter nothing. */
export function listArgs(search: string, category: string): { search?: string; category?: string } {
  const args: { search?: string; category?: string } = {};
  const trimmed = search.trim();
  if (trimmed !== '') args.search = trimmed;
  if (category !== 'all') args.category = category;
  return args;
}

/** The list in the chosen order; equal entries keep the order of the answer. */
export function sortTemplates(list: readonly TemplateSummary[], sort: SortValue): TemplateSummary[] {
  const byText = (a: string, b: string) => String(a).localeCompare(String(b));
  const copy = [...list];
  if (sort === 'manufacturer') copy.sort((a, b) => byText(a.manufacturer, b.manufacturer) || byText(a.model, b.model));
  else copy.sort((a, b) => byText(a.model, b.model));
  return copy;
}

/**
 * Answers of overlapping list queries: each query takes a number, and an answer
 * is applied only when no newer one has been applied before it.
 */
export function createListGate() {
  let issued = 0;
  let applied = 0;
  return {
    begin(): number {
      issued += 1;
      return issued;
    },
    accept(seq: number): boolean {
      if (seq < applied) return false;
      applied = seq;
      return true;
    },
    /** True when seq is the newest query, whose end clears the loading mark. */
    isLatest(seq: number): boolean {
      return seq === issued;
    },
  };
}

/** Only the built-in catalogue is protected; every other source can be deleted. */
export function isUserTemplate(source: string): boolean {
  return source !== 'builtin';
}

export function categoryLabel(value: string): string {
  return TEMPLATE_CATEGORIES.find((c) => c.value === value)?.label ?? value;
}

export function emptyListText(search: string): string {
  return search.length > 0 ? 'Geen templates gevonden voor deze zoekopdracht' : 'Geen templates beschikbaar';
}

/** The chips of a card: at most five, and the number of the others. */
export function cardTags(tags: readonly string[]): { shown: string[]; more: number } {
  return { shown: tags.slice(0, MAX_CARD_TAGS), more: Math.max(0, tags.length - MAX_CARD_TAGS) };
}

export function fcText(code: number): string {
  return `FC${String(code).padStart(2, '0')}`;
}

export function addressHex(address: number): string {
  return `0x${(Number(address) & 0xffff).toString(16).toUpperCase().padStart(4, '0')}`;
}

/** "FC04, FC03 | 79 registers | RTU": distinct codes in order of first appearance. */
export function summaryLine(t: Pick<DeviceTemplate, 'registers' | 'protocol'>): string {
  const codes: number[] = [];
  for (const r of t.registers) if (!codes.includes(r.function_code)) codes.push(r.function_code);
  return `${codes.map(fcText).join(', ')} | ${t.registers.length} registers | ${String(t.protocol).toUpperCase()}`;
}

export function linkLine(t: Pick<DeviceTemplate, 'default_baud' | 'default_parity' | 'default_slave_id'>): string {
  return `Baud: ${t.default_baud} | Parity: ${t.default_parity} | Slave: ${t.default_slave_id}`;
}

export function templateByteOrder(t: Pick<DeviceTemplate, 'registers'>): string {
  const first = t.registers[0]?.byte_order;
  return first ? first : 'ABCD';
}

export interface RegisterGroup {
  name: string;
  registers: TemplateRegister[];
}

/** Registers by group, groups in order of first appearance, registers in stored order. */
export function groupRegisters(registers: readonly TemplateRegister[]): RegisterGroup[] {
  const groups = new Map<string, TemplateRegister[]>();
  for (const r of registers) {
    const list = groups.get(r.group);
    if (list) list.push(r);
    else groups.set(r.group, [r]);
  }
  return Array.from(groups, ([name, regs]) => ({ name, registers: regs }));
}

export function toggleGroup(open: ReadonlySet<string>, name: string): Set<string> {
  const next = new Set(open);
  if (next.has(name)) next.delete(name);
  else next.add(name);
  return next;
}

/** The editor's record for "Kopieer en bewerk": a new user template, never the original. */
export function copyForEdit(t: DeviceTemplate): DeviceTemplate {
  return {
    ...t,
    id: '',
    source: 'user',
    model: `${t.model} (kopie)`,
    registers: t.registers.map((r) => ({ ...r })),
    tags: [...t.tags],
  };
}

/** Adds the typed tag; the input empties whenever the trimmed text was not empty. */
export function addTag(tags: readonly string[], input: string): { tags: string[]; input: string } {
  const tag = input.trim();
  if (tag === '') return { tags: [...tags], input };
  return { tags: tags.includes(tag) ? [...tags] : [...tags, tag], input: '' };
}

/** A number cell or field as typed: empty, or anything that is no number, gives 0. */
export function fieldNumber(text: string): number {
  const n = Number(text);
  return text.trim() === '' || !Number.isFinite(n) ? 0 : n;
}

export function updateRegister(
  registers: readonly TemplateRegister[],
  index: number,
  patch: Partial<TemplateRegister>,
): TemplateRegister[] {
  return registers.map((r, i) => (i === index ? { ...r, ...patch } : r));
}

/** The choices of a select, with the record's own value added when it is none of them. */
export function choicesWith(
  choices: ReadonlyArray<{ value: string; label: string }>,
  current: string,
): ReadonlyArray<{ value: string; label: string }> {
  return choices.some((c) => c.value === current) ? choices : [...choices, { value: current, label: current }];
}

/** The hand-off text for the Explorer: the loaded record, written compactly. */
export function handOffText(t: DeviceTemplate): string {
  return JSON.stringify(t);
}

/** The editor's record as the copy button writes it. */
export function prettyText(t: DeviceTemplate): string {
  return JSON.stringify(t, null, 2);
}
