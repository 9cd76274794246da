import { describe, expect, it } from 'vitest';
import { DEFAULT_DASHBOARD_REGISTERS, newCard, pollCard, rowValue, syncCards } from '../../src/connection/dashboardLogic';

const float = DEFAULT_DASHBOARD_REGISTERS[0];
const plain = { ...float, isFloat32: false };

describe('row values', () => {
  it.each([
    ['230.2', float, [0x4366, 0x3333], 230.2],
    ['49.96 rounds to 50', float, [0x4247, 0xd70a], 50],
    ['NaN shows 0', float, [0x7fc0, 0x0000], 0],
    ['infinity shows 0', float, [0x7f80, 0x0000], 0],
    ['a short float answer keeps its first number', float, [7], 7],
    ['an empty answer shows 0', float, [], 0],
    ['a plain row shows its raw number', plain, [0x4366, 1], 0x4366],
  ])('%s', (_n, reg, answer, want) => expect(rowValue(reg, answer)).toBe(want));
});

describe('card list and poll cycle', () => {
  const link = (id: string) => ({ id, conn_type: 'tcp', details: `127.0.0.1:${id}`, slave_id: 1 });

  it('keeps the cards of listed links, adds new ones and drops the rest', () => {
    const a = { ...newCard(link('a')), name: 'renamed', pollInterval: 1000 };
    const b = newCard(link('b'));
    const next = syncCards([a, b], [link('c'), link('a')]);
    expect(next.map((c) => c.connectionId)).toEqual(['c', 'a']);
    expect(next[1]).toBe(a);
    expect(next[0]).toMatchObject({ name: '127.0.0.1:c', pollInterval: 5000, status: 'online', lastPoll: null });
  });

  it('reads every row in turn and stops at the first failure', async () => {
    const calls: number[] = [];
    const ok = await pollCard('x', DEFAULT_DASHBOARD_REGISTERS, async (a) => {
      calls.push(a.startAddress);
      expect(a).toMatchObject({ functionCode: 4, count: 2, connectionId: 'x' });
      return [0x4366, 0x3333];
    });
    expect(calls).toEqual([0, 6, 12, 70, 72]);
    expect(ok).toEqual({ 0: 230.2, 6: 230.2, 12: 230.2, 70: 230.2, 72: 230.2 });

    calls.length = 0;
    const failed = await pollCard('x', DEFAULT_DASHBOARD_REGISTERS, async (a) => {
      calls.push(a.startAddress);
      if (a.startAddress === 6) throw 'Modbus exception: IllegalDataAddress';
      return [0, 0];
    });
    expect(failed).toBeNull();
    expect(calls).toEqual([0, 6]);
  });
});
