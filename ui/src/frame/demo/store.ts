import { create } from 'zustand';
import type { ConsoleEntry } from '../consoleTypes';
import {
  DEMO_DEVICES,
  demoConsoleEntries,
  demoLogPoints,
  demoScanResults,
  type ChartPoint,
  type DemoDevice,
  type RegisterScanResult,
} from './data';

export interface DemoState {
  active: boolean;
  toggle: () => void;
  devices: DemoDevice[];
  logPoints: ChartPoint[];
  scanResults: RegisterScanResult[];
  consoleEntries: ConsoleEntry[];
}

// Made once at load; every time in the data is relative to this moment.
export const useDemoStore = create<DemoState>()((set) => ({
  active: false,
  toggle: () => set((s) => ({ active: !s.active })),
  devices: DEMO_DEVICES,
  logPoints: demoLogPoints(),
  scanResults: demoScanResults(),
  consoleEntries: demoConsoleEntries(),
}));
