// The page's only caller of the bridge that the shell injects before the page runs.

export interface EventRecord<T = unknown> {
  event: string;
  payload: T;
  id: number;
}

export type EventHandler<T = unknown> = (record: EventRecord<T>) => void;
export type UnlistenFn = () => Promise<void>;

interface InjectedBridge {
  invoke(cmd: string, args?: Record<string, unknown>, options?: unknown): Promise<unknown>;
  transformCallback(callback: (data: never) => unknown, once?: boolean): number;
  unregisterCallback(id: number): void;
  unregisterListener(event: string, eventId: number): void;
}

declare global {
  interface Window {
    __plovarin?: InjectedBridge;
  }
}

const MISSING = 'Bridge not available';

function bridge(): InjectedBridge | undefined {
  return typeof window === 'undefined' ? undefined : window.__plovarin;
}

export function transformCallback<T>(callback: (data: T) => void, once = false): number {
  const b = bridge();
  if (!b) throw new Error(MISSING);
  return b.transformCallback(callback as (data: never) => unknown, once);
}

export function invoke<T = unknown>(
  command: string,
  args: Record<string, unknown> = {},
  options?: unknown,
): Promise<T> {
  const b = bridge();
  // Without the shell a call still settles, with a text like every other failure.
  if (!b) return Promise.reject(MISSING);
  return b.invoke(command, args, options) as Promise<T>;
}

export async function unlisten(event: string, eventId: number): Promise<void> {
  // Drop the handler first, so nothing reaches it while the back end is asked.
  bridge()?.unregisterListener(event, eventId);
  await invoke('plugin:event|unlisten', { event, eventId });
}

export async function listen<T = unknown>(
  event: string,
  handler: EventHandler<T>,
  _options?: unknown,
): Promise<UnlistenFn> {
  void _options;
  const b = bridge();
  if (!b) throw MISSING;
  const callbackId = transformCallback(handler, false);
  let eventId: number;
  try {
    eventId = await invoke<number>('plugin:event|listen', {
      event,
      target: { kind: 'Any' },
      handler: callbackId,
    });
  } catch (err) {
    b.unregisterCallback(callbackId);
    throw err;
  }
  return () => unlisten(event, eventId);
}
