// One scan command at a time: subscribe, send, and on its answer unsubscribe and go idle.
// Events reach the view in batches, one per animation frame.
import { useCallback, useEffect, useRef, useState } from 'react';
import { invoke } from '../bridge';
import { errorText } from '../connection/store';
import { createFrameBatch, subscribeAll, type ScanEvent } from './scanEvents';

export interface ScanRun {
  scanning: boolean;
  /** The failed command's text; cleared at the next start. */
  error: string | null;
  start(events: readonly string[], apply: (batch: ScanEvent[]) => void, command: string, args: Record<string, unknown>): Promise<void>;
}

export function useScanRun(): ScanRun {
  const [scanning, setScanning] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const alive = useRef(true);
  const unsubscribe = useRef<(() => void) | null>(null);
  const drop = () => {
    unsubscribe.current?.();
    unsubscribe.current = null;
  };

  useEffect(() => {
    alive.current = true;
    return () => {
      // Leaving the tab drops the subscriptions; the back end scan runs on.
      alive.current = false;
      drop();
    };
  }, []);

  const start = useCallback<ScanRun['start']>(async (events, apply, command, args) => {
    drop();
    setScanning(true);
    setError(null);
    const batch = createFrameBatch(apply);
    let failure: string | null = null;
    let off: (() => void) | null = null;
    try {
      off = await subscribeAll(events, (e) => batch.push(e));
      if (!alive.current) {
        off();
        return;
      }
      unsubscribe.current = off;
      try {
        await invoke(command, args);
      } catch (err) {
        failure = errorText(err);
      }
    } catch (err) {
      failure = errorText(err);
    }
    off?.();
    if (unsubscribe.current === off) unsubscribe.current = null;
    if (!alive.current) {
      batch.cancel();
      return;
    }
    // Every event was sent before the answer; apply the rest with the return to idle.
    batch.flush();
    setScanning(false);
    setError(failure);
  }, []);

  return { scanning, error, start };
}
