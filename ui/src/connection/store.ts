// Page-wide connection store: current link, open links and the console lines.
import { create } from 'zustand';
import { invoke } from '../bridge';
import type { ConsoleEntry, FramePart } from '../frame/consoleTypes';

export interface ConnectionInfo {
  id: string;
  conn_type: string;
  details: string;
  slave_id: number;
  status?: string;
}

export type ConnectionStatus = 'disconnected' | 'connecting' | 'connected' | 'error';

export interface ConnectionFields {
  status: ConnectionStatus;
  connectionType: 'tcp' | 'rtu' | 'ascii' | null;
  connectionId: string | null;
  ip: string;
  port: number;
  slaveId: number;
  portName: string;
  baudRate: number;
  parity: string;
  stopBits: number;
  error: string | null;
}

export const INITIAL_CONNECTION_STATE: ConnectionFields = {
  status: 'disconnected',
  connectionType: null,
  connectionId: null,
  ip: '',
  port: 502,
  slaveId: 1,
  portName: '',
  baudRate: 9600,
  parity: 'None',
  stopBits: 1,
  error: null,
};

export const CONSOLE_LIMIT = 500;

export interface ConnectionState extends ConnectionFields {
  consoleEntries: ConsoleEntry[];
  nextEntryId: number;
  connections: ConnectionInfo[];
  addConsoleEntry: (direction: string, message: string, description?: string, parts?: FramePart[]) => void;
  clearConsole: () => void;
  refreshConnections: () => Promise<void>;
  connectTcp: (ip: string, port: number, slaveId: number) => Promise<void>;
  connectRtu: (
    portName: string,
    baudRate: number,
    dataBits: number,
    parity: string,
    stopBits: number,
    slaveId: number,
  ) => Promise<void>;
  connectAscii: (
    portName: string,
    baudRate: number,
    dataBits: number,
    parity: string,
    stopBits: number,
    slaveId: number,
  ) => Promise<void>;
}

function pad(n: number, width = 2): string {
  return String(n).padStart(width, '0');
}

/** Local wall-clock time as HH:MM:SS.mmm. */
export function consoleTimestamp(date: Date = new Date()): string {
  return `${pad(date.getHours())}:${pad(date.getMinutes())}:${pad(date.getSeconds())}.${pad(date.getMilliseconds(), 3)}`;
}

export function errorText(err: unknown): string {
  return String(err);
}

/** "{port} @ {baud}-8{P}{stop}": 8 always, P is N for "None", else the parity's first letter. */
export function serialLinkText(portName: string, baudRate: number, parity: string, stopBits: number): string {
  const letter = parity === 'None' ? 'N' : parity.charAt(0);
  return `${portName} @ ${baudRate}-8${letter}${stopBits}`;
}

export const useConnectionStore = create<ConnectionState>()((set, get) => {
  // Answers of overlapping list calls may arrive out of order; an answer is
  // applied only when no call issued after it has been applied already.
  let listIssued = 0;
  let listApplied = 0;

  const connectSerial = async (
    kind: 'rtu' | 'ascii',
    portName: string,
    baudRate: number,
    dataBits: number,
    parity: string,
    stopBits: number,
    slaveId: number,
  ) => {
    const label = kind === 'rtu' ? 'RTU' : 'ASCII';
    const link = serialLinkText(portName, baudRate, parity, stopBits) + (kind === 'ascii' ? ' (ASCII)' : '');
    const { addConsoleEntry } = get();
    set({ status: 'connecting', error: null });
    addConsoleEntry('INFO', `Connecting ${label} ${link} (Slave ID: ${slaveId})...`);
    try {
      const id = await invoke<string>(kind === 'rtu' ? 'connect_rtu' : 'connect_ascii', {
        portName,
        baudRate,
        dataBits,
        parity,
        stopBits,
        slaveId,
      });
      set({
        status: 'connected',
        connectionType: kind,
        connectionId: id,
        portName,
        baudRate,
        parity,
        stopBits,
        slaveId,
        error: null,
      });
      addConsoleEntry('INFO', `Connected ${label} ${link} [${String(id).slice(0, 8)}]`);
      await get().refreshConnections();
    } catch (err) {
      const text = errorText(err);
      set({ status: 'error', error: text });
      addConsoleEntry('ERROR', text);
    }
  };

  return {
    ...INITIAL_CONNECTION_STATE,
    consoleEntries: [],
    nextEntryId: 1,
    connections: [],

    addConsoleEntry: (direction, message, description, parts) =>
      set((s) => {
        const entry: ConsoleEntry = { id: s.nextEntryId, timestamp: consoleTimestamp(), direction, message };
        if (description !== undefined) entry.description = description;
        if (parts !== undefined) entry.parts = parts;
        return {
          consoleEntries: [entry, ...s.consoleEntries].slice(0, CONSOLE_LIMIT),
          nextEntryId: s.nextEntryId + 1,
        };
      }),

    clearConsole: () => set({ consoleEntries: [], nextEntryId: 1 }),

    refreshConnections: async () => {
      const ticket = ++listIssued;
      try {
        const list = await invoke<ConnectionInfo[]>('list_connections', {});
        if (ticket < listApplied || !Array.isArray(list)) return;
        listApplied = ticket;
        set({ connections: list });
      } catch {
        // The list stays as it was.
      }
    },

    connectTcp: async (ip, port, slaveId) => {
      const { addConsoleEntry } = get();
      set({ status: 'connecting', error: null });
      addConsoleEntry('INFO', `Connecting to ${ip}:${port} (Slave ID: ${slaveId})...`);
      try {
        const id = await invoke<string>('connect_tcp', { ip, port, slaveId });
        set({ status: 'connected', connectionType: 'tcp', connectionId: id, ip, port, slaveId, error: null });
        addConsoleEntry('INFO', `Connected to ${ip}:${port} [${String(id).slice(0, 8)}]`);
        await get().refreshConnections();
      } catch (err) {
        const text = errorText(err);
        set({ status: 'error', error: text });
        addConsoleEntry('ERROR', text);
      }
    },

    connectRtu: (portName, baudRate, dataBits, parity, stopBits, slaveId) =>
      connectSerial('rtu', portName, baudRate, dataBits, parity, stopBits, slaveId),

    connectAscii: (portName, baudRate, dataBits, parity, stopBits, slaveId) =>
      connectSerial('ascii', portName, baudRate, dataBits, parity, stopBits, slaveId),
  };
});
