import { useCallback, useEffect, useRef, useState } from 'react';
import { useConnectionStore, type PortInfo } from './store';

/**
 * The serial ports the back end lists, with a refresh. After each listing that holds a port,
 * `onListed` gets the first port's name (a form takes it when it has no port yet). A failed
 * listing keeps the list as it was.
 */
export function useSerialPorts(onListed: (firstName: string) => void) {
  const [ports, setPorts] = useState<PortInfo[]>([]);
  const [listing, setListing] = useState(false);
  const mounted = useRef(true);
  const listed = useRef(onListed);
  listed.current = onListed;
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const refresh = useCallback(async () => {
    setListing(true);
    try {
      const list = await useConnectionStore.getState().listSerialPorts();
      if (!mounted.current || !Array.isArray(list)) return;
      setPorts(list);
      if (list.length > 0) listed.current(String(list[0].name));
    } catch {
      // The list stays as it was.
    } finally {
      if (mounted.current) setListing(false);
    }
  }, []);

  return { ports, listing, refresh };
}
