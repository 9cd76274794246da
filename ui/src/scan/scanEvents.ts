// Event payloads of the scans, and the two helpers both scan tabs run their events through:
// subscriptions made and removed together, and a queue applied once per animation frame.
import { listen, type UnlistenFn } from '../bridge';

export interface DiscoveryProgress {
  scanned: number;
  total: number;
  percent: number | null;
}

export interface NetworkScanResult {
  ip: string;
  port: number;
  responded: boolean;
  slave_id: number;
  exception_code: number | null;
  response_time_ms: number;
}

export interface SlaveScanResult {
  slave_id: number;
  responded: boolean;
  exception_code: number | null;
  response_time_ms: number;
}

export interface RegisterScanProgress {
  function_code: number;
  scanned: number;
  total: number;
  percent: number | null;
  found_count: number;
}

export interface RegisterScanError {
  function_code: number;
  address: number;
  exception_code: number;
}

export interface ScanEvent {
  event: string;
  payload: unknown;
}

/** Width of a progress bar in per cent: the percentage, 0 to 100. */
export function barWidth(percent: number | null | undefined): number {
  const p = typeof percent === 'number' && Number.isFinite(percent) ? percent : 0;
  return Math.min(100, Math.max(0, p));
}

export interface FrameScheduler {
  request(callback: () => void): number;
  cancel(handle: number): void;
}

const animationFrames: FrameScheduler = {
  request: (callback) => window.requestAnimationFrame(callback),
  cancel: (handle) => window.cancelAnimationFrame(handle),
};

export interface FrameBatch<T> {
  push(item: T): void;
  /** Applies what is queued now, in arrival order. */
  flush(): void;
  /** Drops what is queued and the frame asked for. */
  cancel(): void;
}

/**
 * Queues items and applies them in one call per frame, so a burst of events costs one
 * render, not one per event.
 */
export function createFrameBatch<T>(apply: (items: T[]) => void, scheduler: FrameScheduler = animationFrames): FrameBatch<T> {
  let queue: T[] = [];
  let handle: number | null = null;
  const flush = () => {
    if (handle !== null) scheduler.cancel(handle);
    handle = null;
    if (queue.length === 0) return;
    const items = queue;
    queue = [];
    apply(items);
  };
  return {
    push(item) {
      queue.push(item);
      if (handle === null) handle = scheduler.request(flush);
    },
    flush,
    cancel() {
      if (handle !== null) scheduler.cancel(handle);
      handle = null;
      queue = [];
    },
  };
}

/**
 * Subscribes to the events in the given order; the answer removes them all. When one
 * subscription fails, those already made are removed and the failure is passed on.
 */
export async function subscribeAll(
  events: readonly string[],
  handler: (event: ScanEvent) => void,
): Promise<() => void> {
  const made: UnlistenFn[] = [];
  const removeAll = () => {
    for (const off of made.splice(0)) void off().catch(() => {});
  };
  try {
    for (const event of events) made.push(await listen(event, (record) => handler({ event, payload: record.payload })));
  } catch (err) {
    removeAll();
    throw err;
  }
  return removeAll;
}
