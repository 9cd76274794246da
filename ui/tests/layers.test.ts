import { describe, expect, it } from 'vitest';
import { placePopup } from '../src/frame/layers';

const view = { width: 1024, height: 600 };
const panel = { width: 220, height: 150 };
const at = (left: number, top: number) => ({ left, top, right: left + 14, bottom: top + 14 });

describe('where a help pop-up goes', () => {
  it.each([
    ['beside the icon when there is room', at(100, 100), { left: 124, top: 100 }],
    ['left of the icon near the right edge', at(900, 100), { left: 676, top: 100 }],
    ['moved up above the bottom edge', at(100, 550), { left: 124, top: 442 }],
    ['in the corner at the bottom right', at(1000, 590), { left: 776, top: 442 }],
    ['never above or left of the window', at(-50, -40), { left: 8, top: 8 }],
  ])('%s', (_n, anchor, want) => {
    expect(placePopup(anchor, panel, view)).toEqual(want);
  });

  it('keeps a panel wider than the room on the left inside the window', () => {
    const wide = { width: 600, height: 100 };
    expect(placePopup(at(500, 100), wide, { width: 800, height: 600 })).toEqual({ left: 192, top: 100 });
  });

  it('starts at the top margin when the panel is taller than the window', () => {
    expect(placePopup(at(100, 300), { width: 220, height: 700 }, view).top).toBe(8);
  });
});
