import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { barWidth, createFrameBatch, subscribeAll, type FrameScheduler } from '../../src/scan/scanEvents';
import { flush, installFakeBridge } from '../fakeBridge';

function manualFrames() {
  const pending = new Map<number, () => void>();
  let next = 1;
  const scheduler: FrameScheduler = {
    request: (cb) => {
      pending.set(next, cb);
      return next++;
    },
    cancel: (h) => void pending.delete(h),
  };
  const runFrame = () => {
    const due = [...pending.values()];
    pending.clear();
    due.forEach((cb) => cb());
  };
  return { scheduler, runFrame, pending };
}

describe('frame batches', () => {
  it('should apply a burst once per frame, in arrival order', () => {
    const frames = manualFrames();
    const applied: number[][] = [];
    const batch = createFrameBatch<number>((items) => applied.push(items), frames.scheduler);
    for (let i = 0; i < 1000; i++) batch.push(i);
    expect(frames.pending.size).toBe(1);
    expect(applied).toEqual([]);
    frames.runFrame();
    batch.push(1000);
    frames.runFrame();
    frames.runFrame();
    expect(applied.map((a) => a.length)).toEqual([1000, 1]);
    expect(applied[0][999]).toBe(999);
  });

  it('should apply what is queued at once on flush, and nothing after a cancel', () => {
    const frames = manualFrames();
    const applied: string[][] = [];
    const batch = createFrameBatch<string>((items) => applied.push(items), frames.scheduler);
    batch.push('a');
    batch.flush();
    expect(applied).toEqual([['a']]);
    expect(frames.pending.size).toBe(0);
    batch.flush();
    batch.push('b');
    batch.cancel();
    frames.runFrame();
    batch.flush();
    expect(applied).toEqual([['a']]);
  });
});

describe('subscriptions of a scan', () => {
  const target = globalThis as unknown as { window?: unknown; __plovarin?: unknown };
  beforeEach(() => {
    target.window = target;
  });
  afterEach(() => {
    delete target.window;
    delete target.__plovarin;
  });

  it('should subscribe in order and remove them all together', async () => {
    const bridge = installFakeBridge(target);
    const made = subscribeAll(['scan_progress', 'scan_result'], () => {});
    await flush();
    bridge.of('plugin:event|listen')[0].resolve(11);
    await flush();
    bridge.of('plugin:event|listen')[1].resolve(12);
    const off = await made;
    expect(bridge.of('plugin:event|listen').map((c) => c.args.event)).toEqual(['scan_progress', 'scan_result']);
    off();
    off();
    expect(bridge.of('plugin:event|unlisten').map((c) => c.args.eventId)).toEqual([11, 12]);
  });

  it('should remove what was made when a later subscription fails', async () => {
    const bridge = installFakeBridge(target);
    const made = subscribeAll(['discovery_progress', 'discovery_result'], () => {});
    await flush();
    bridge.of('plugin:event|listen')[0].resolve(5);
    await flush();
    bridge.of('plugin:event|listen')[1].reject('refused');
    await expect(made).rejects.toBe('refused');
    expect(bridge.of('plugin:event|unlisten').map((c) => c.args.eventId)).toEqual([5]);
  });
});

describe('progress bars', () => {
  it.each([
    [50, 50],
    [100, 100],
    [130, 100],
    [-2, 0],
    [null, 0],
    [Number.NaN, 0],
  ])('%j per cent is drawn %d wide', (p, want) => expect(barWidth(p)).toBe(want));
});
