import { describe, expect, it } from 'vitest';
import { matchShortcut, SHORTCUTS, type KeyInput } from '../src/frame/tabs';

const key = (k: string, mods: Partial<KeyInput> = {}): KeyInput => ({
  key: k,
  ctrlKey: false,
  metaKey: false,
  shiftKey: false,
  ...mods,
});
const ctrl = { ctrlKey: true };
const cmd = { metaKey: true };

describe('page-wide keys', () => {
  it.each([
    ['Ctrl+Shift+D toggles demo mode', key('D', { ...ctrl, shiftKey: true }), { kind: 'toggleDemo' }],
    ['Cmd+Shift+D toggles demo mode', key('d', { ...cmd, shiftKey: true }), { kind: 'toggleDemo' }],
    ['Ctrl+D without Shift does nothing', key('d', ctrl), null],
    ['Ctrl+1 selects connect', key('1', ctrl), { kind: 'tab', tab: 'connect' }],
    ['Cmd+7 selects templates', key('7', cmd), { kind: 'tab', tab: 'templates' }],
    ['Ctrl+8 does nothing', key('8', ctrl), null],
    ['Ctrl+0 does nothing', key('0', ctrl), null],
    ['Ctrl+L toggles the console', key('l', ctrl), { kind: 'toggleConsole' }],
    ['Ctrl+Shift+L as without Shift', key('L', { ...ctrl, shiftKey: true }), { kind: 'toggleConsole' }],
    ['Ctrl+N selects connect', key('n', ctrl), { kind: 'tab', tab: 'connect' }],
    ['Ctrl+K focuses the search', key('K', { ...cmd, shiftKey: true }), { kind: 'focusSearch' }],
    ['Ctrl+/ toggles the overlay', key('/', ctrl), { kind: 'toggleOverlay' }],
    ['Ctrl+? toggles the overlay', key('?', { ...ctrl, shiftKey: true }), { kind: 'toggleOverlay' }],
    ['Ctrl+R has no handler', key('r', ctrl), null],
    ['Ctrl+S has no handler', key('s', ctrl), null],
    ['F5 has no handler', key('F5'), null],
    ['a plain letter is left alone', key('k'), null],
    ['a plain digit is left alone', key('1'), null],
  ])('%s', (_n, input, want) => {
    expect(matchShortcut(input, false)).toEqual(want);
  });
  it('Escape hides the overlay only while it is shown', () => {
    expect(matchShortcut(key('Escape'), true)).toEqual({ kind: 'hideOverlay' });
    expect(matchShortcut(key('Escape'), false)).toBeNull();
  });
  it('lists the nine overlay rows with the ellipsis in the first key cap', () => {
    expect(SHORTCUTS).toHaveLength(9);
    expect(SHORTCUTS[0].keys).toBe('Ctrl+1 \u2026 7');
  });
});
