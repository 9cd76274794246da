// Page-wide connection store: current link, open links and the console lines.
import { create } from 'zustand';
import { invoke } from '../bridge';
import type { ConsoleEntry, FramePart } from '../frame/consoleTypes';
import { hex4 } from './decoders';
import { joinFrameParts, requestFrameParts, responseFrameParts } from './framePreview';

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

export interface PortInfo {
  name: string;
  description: string;
  manufacturer: string;
}

export const FUNCTION_CODE_NAMES: Readonly<Record<number, string>> = {
  1: 'Coils',
  2: 'Discrete Inputs',
  3: 'Holding Registers',
  4: 'Input Registers',
};

export function functionCodeName(fc: number): string {
  return FUNCTION_CODE_NAMES[fc] ?? `FC${fc}`;
}

// Opens a serial link, RTU or ASCII.
type ConnectSerial = (
  portName: string,
  baudRate: number,
  dataBits: number,
  parity: string,
  stopBits: number,
  slaveId: number,
) => Promise<void>;

export interface ConnectionState extends ConnectionFields {
  consoleEntries: ConsoleEntry[];
  nextEntryId: number;
  connections: ConnectionInfo[];
  addConsoleEntry: (direction: string, message: string, description?: string, parts?: FramePart[]) => void;
  clearConsole: () => void;
  refreshConnections: () => Promise<void>;
  connectTcp: (ip: string, port: number, slaveId: number) => Promise<void>;
  connectRtu: ConnectSerial;
  connectAscii: ConnectSerial;
  listSerialPorts: () => Promise<PortInfo[]>;
  listConnections: () => Promise<ConnectionInfo[]>;
  disconnectAll: () => Promise<void>;
  disconnectById: (id: string) => Promise<void>;
  readRegisters: (functionCode: number, startAddress: number, count: number, connectionId?: string | null) => Promise<number[]>;
  writeRegister: (address: number, value: number, connectionId?: string | null) => Promise<void>;
  writeCoil: (address: number, value: boolean, connectionId?: string | null) => Promise<void>;
  writeMultipleRegisters: (address: number, values: number[], connectionId?: string | null) => Promise<void>;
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

/** O for odd, E for even, N for anything else, as the back end opens the port. */
export function parityLetter(parity: string): string {
  const p = String(parity).toLowerCase();
  return p === 'odd' ? 'O' : p === 'even' ? 'E' : 'N';
}

/** "{port} @ {baud}-8{P}{stop}": 8 always, whatever data bits were asked. */
export function serialLinkText(portName: string, baudRate: number, parity: string, stopBits: number): string {
  return `${portName} @ ${baudRate}-8${parityLetter(parity)}${stopBits}`;
}

/** How the console names the current link when it is closed. */
export function linkLabel(s: Pick<ConnectionFields, 'connectionType' | 'ip' | 'port' | 'portName'>): string {
  if (s.connectionType === 'rtu') return `RTU ${s.portName}`;
  if (s.connectionType === 'ascii') return `ASCII ${s.portName}`;
  return `${s.ip}:${s.port}`;
}

function idOrNull(id: string | null | undefined): string | null {
  return typeof id === 'string' && id !== '' ? id : null;
}

export const useConnectionStore = create<ConnectionState>()((set, get) => {
  // Answers of overlapping list calls may arrive out of order; an answer is
  // applied only when no call issued after it has been applied already.
  let listIssued = 0;
  let listApplied = 0;
  // Lists asked before the current link was made cannot tell whether it is still open.
  let linkMadeAt = 0;

  const linkMade = (fields: Partial<ConnectionFields>) => {
    linkMadeAt = listIssued;
    set(fields);
  };

  // A write logs its request, then its confirmation or its error, and rejects on failure.
  const loggedWrite = async (request: string, command: string, args: Record<string, unknown>, done: string) => {
    get().addConsoleEntry('TX', request);
    try {
      await invoke(command, args);
      get().addConsoleEntry('INFO', done);
    } catch (err) {
      get().addConsoleEntry('ERROR', errorText(err));
      throw err;
    }
  };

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
      linkMade({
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
        const s = get();
        // The current link closed by another road (a Dashboard card, another view) leaves the
        // store as a disconnect does, so status, current link and Connect tab agree.
        const lost =
          ticket > linkMadeAt && s.status === 'connected' && s.connectionId !== null && !list.some((c) => c.id === s.connectionId);
        set(lost ? { ...INITIAL_CONNECTION_STATE, connections: list } : { connections: list });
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
        linkMade({ status: 'connected', connectionType: 'tcp', connectionId: id, ip, port, slaveId, error: null });
        addConsoleEntry('INFO', `Connected to ${ip}:${port} [${String(id).slice(0, 8)}]`);
        await get().refreshConnections();
      } catch (err) {
        const text = errorText(err);
        set({ status: 'error', error: text });
        addConsoleEntry('ERROR', text);
      }
    },

    listSerialPorts: () => invoke<PortInfo[]>('list_serial_ports', {}),

    listConnections: async () => {
      const list = await invoke<ConnectionInfo[]>('list_connections', {});
      set({ connections: list });
      return list;
    },

    disconnectAll: async () => {
      const before = get();
      const label = linkLabel(before);
      try {
        await invoke('disconnect', { connectionId: before.connectionId });
      } catch {
        // The link may already be gone; the store is reset all the same.
      }
      get().addConsoleEntry('INFO', `Disconnected from ${label}`);
      set({ ...INITIAL_CONNECTION_STATE });
      await get().refreshConnections();
    },

    disconnectById: async (id) => {
      try {
        await invoke('disconnect', { connectionId: id });
      } catch {
        // Ignored like every disconnect failure.
      }
      if (id === get().connectionId) set({ ...INITIAL_CONNECTION_STATE });
      await get().refreshConnections();
    },

    readRegisters: async (functionCode, startAddress, count, connectionId) => {
      const { slaveId, connectionType, addConsoleEntry } = get();
      const serial = connectionType === 'rtu' || connectionType === 'ascii';
      const req = requestFrameParts(slaveId, functionCode, startAddress, count, serial);
      addConsoleEntry(
        'TX',
        joinFrameParts(req),
        `Read ${count} ${functionCodeName(functionCode)} from address ${startAddress}`,
        req,
      );
      try {
        const values = await invoke<number[]>('read_registers', {
          functionCode,
          startAddress,
          count,
          connectionId: idOrNull(connectionId),
        });
        const list = Array.isArray(values) ? values : [];
        const res = responseFrameParts(slaveId, functionCode, list, serial);
        get().addConsoleEntry('RX', joinFrameParts(res), `${list.length} registers received`, res);
        return list;
      } catch (err) {
        get().addConsoleEntry('ERROR', errorText(err));
        throw err;
      }
    },

    writeRegister: (address, value, connectionId) =>
      loggedWrite(
        `FC06 Write Register @${address} = ${value} (0x${hex4(value)})`,
        'write_single_register',
        { address, value, connectionId: idOrNull(connectionId) },
        `Write OK: register ${address} = ${value}`,
      ),

    writeCoil: (address, value, connectionId) =>
      loggedWrite(
        `FC05 Write Coil @${address} = ${value}`,
        'write_single_coil',
        { address, value, connectionId: idOrNull(connectionId) },
        `Write OK: coil ${address} = ${value}`,
      ),

    writeMultipleRegisters: (address, values, connectionId) =>
      loggedWrite(
        `FC16 Write ${values.length} registers @${address}`,
        'write_multiple_registers',
        { address, values, connectionId: idOrNull(connectionId) },
        `Write OK: ${values.length} registers from ${address}`,
      ),

    connectRtu: (portName, baudRate, dataBits, parity, stopBits, slaveId) =>
      connectSerial('rtu', portName, baudRate, dataBits, parity, stopBits, slaveId),

    connectAscii: (portName, baudRate, dataBits, parity, stopBits, slaveId) =>
      connectSerial('ascii', portName, baudRate, dataBits, parity, stopBits, slaveId),
  };
});
