// Pure rules of the Dashboard: its register set, the card list and one poll cycle.
import type { ConnectionInfo } from './store';

export interface DashboardRegister {
  address: number;
  fc: number;
  label: string;
  unit: string;
  isFloat32: boolean;
}

export const DEFAULT_DASHBOARD_REGISTERS: readonly DashboardRegister[] = [
  { address: 0, fc: 4, label: 'Voltage L1', unit: 'V', isFloat32: true },
  { address: 6, fc: 4, label: 'Current L1', unit: 'A', isFloat32: true },
  { address: 12, fc: 4, label: 'Power L1', unit: 'W', isFloat32: true },
  { address: 70, fc: 4, label: 'Frequency', unit: 'Hz', isFloat32: true },
  { address: 72, fc: 4, label: 'Import kWh', unit: 'kWh', isFloat32: true },
];

export const DASHBOARD_POLL_INTERVALS: ReadonlyArray<{ value: number; label: string }> = [
  { value: 1000, label: '1s' },
  { value: 2000, label: '2s' },
  { value: 5000, label: '5s' },
  { value: 10000, label: '10s' },
  { value: 30000, label: '30s' },
  { value: 60000, label: '60s' },
];

export interface DashboardCard {
  connectionId: string;
  name: string;
  pollInterval: number;
  registers: DashboardRegister[];
  values: Record<number, number>;
  lastPoll: string | null;
  status: 'online' | 'error';
}

export function newCard(link: ConnectionInfo): DashboardCard {
  return {
    connectionId: link.id,
    name: String(link.details ?? ''),
    pollInterval: 5000,
    registers: DEFAULT_DASHBOARD_REGISTERS.map((r) => ({ ...r })),
    values: {},
    lastPoll: null,
    status: 'online',
  };
}

/** Cards in the order of the links: known links keep their card, new ones get one. */
export function syncCards(cards: readonly DashboardCard[], links: readonly ConnectionInfo[]): DashboardCard[] {
  const byId = new Map(cards.map((c) => [c.connectionId, c]));
  return links.map((l) => byId.get(l.id) ?? newCard(l));
}

/** First register high, no byte-order detection. */
export function float32FromWords(high: number, low: number): number {
  const dv = new DataView(new ArrayBuffer(4));
  dv.setUint16(0, high & 0xffff, false);
  dv.setUint16(2, low & 0xffff, false);
  return dv.getFloat32(0, false);
}

/** The shown number of one answered row. */
export function rowValue(reg: DashboardRegister, answer: readonly number[]): number {
  if (reg.isFloat32 && answer.length >= 2) {
    const f = float32FromWords(answer[0], answer[1]);
    return Number.isFinite(f) ? Math.round(f * 10) / 10 : 0;
  }
  return answer.length > 0 ? Number(answer[0]) : 0;
}

function pad2(n: number): string {
  return String(n).padStart(2, '0');
}

export function currentClock(d: Date = new Date()): string {
  return `${pad2(d.getHours())}:${pad2(d.getMinutes())}:${pad2(d.getSeconds())}`;
}

export type ReadFn = (args: {
  functionCode: number;
  startAddress: number;
  count: number;
  connectionId: string;
}) => Promise<number[]>;

/** One cycle: every row in turn; the first failure ends it with null. */
export async function pollCard(
  connectionId: string,
  registers: readonly DashboardRegister[],
  read: ReadFn,
): Promise<Record<number, number> | null> {
  const values: Record<number, number> = {};
  for (const reg of registers) {
    try {
      const answer = await read({
        functionCode: reg.fc,
        startAddress: reg.address,
        count: reg.isFloat32 ? 2 : 1,
        connectionId,
      });
      values[reg.address] = rowValue(reg, Array.isArray(answer) ? answer : []);
    } catch {
      return null;
    }
  }
  return values;
}

/** A simulated demo reading. */
export function demoReading(value: number, jitter: number, random: () => number = Math.random): number {
  return Math.round((value + (random() - 0.5) * jitter) * 10) / 10;
}
