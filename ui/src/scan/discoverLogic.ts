// Pure rules of the Discover tab: the two forms and their commands, the proposed /24,
// the remaining time, exception texts and what the empty tab says.
import { textToNumber } from '../connection/explorerLogic';
import type { PortInfo } from '../connection/store';
import type { DiscoveryProgress } from './scanEvents';

export type DiscoverMode = 'tcp' | 'rtu';

export interface DiscoverForm {
  ipStart: string;
  ipEnd: string;
  portText: string;
  tcpTimeout: string;
  portName: string;
  baudRate: number;
  parity: string;
  stopBits: number;
  idStart: string;
  idEnd: string;
  rtuTimeout: string;
}

export const INITIAL_DISCOVER_FORM: DiscoverForm = {
  ipStart: '192.168.68.1',
  ipEnd: '192.168.68.254',
  portText: '502',
  tcpTimeout: '1000',
  portName: '',
  baudRate: 9600,
  parity: 'None',
  stopBits: 1,
  idStart: '1',
  idEnd: '247',
  rtuTimeout: '500',
};

export const EXCEPTION_NAMES: Readonly<Record<number, string>> = {
  1: 'Illegal Function',
  2: 'Illegal Data Address',
  3: 'Illegal Data Value',
};

export const EXCEPTION_EXPLANATIONS: Readonly<Record<number, string>> = {
  1: 'Illegal Function — het apparaat herkent de gevraagde functie niet',
  2: 'Illegal Data Address — het gevraagde register bestaat niet op dit apparaat',
  3: 'Illegal Data Value — de meegestuurde waarde is ongeldig',
};

/** The command and arguments of a start in the given mode; texts as typed, numbers converted. */
export function discoveryCommand(mode: DiscoverMode, f: DiscoverForm): { command: string; args: Record<string, unknown> } {
  if (mode === 'tcp') {
    return {
      command: 'scan_tcp_network',
      args: { ipRangeStart: f.ipStart, ipRangeEnd: f.ipEnd, port: textToNumber(f.portText), timeoutMs: textToNumber(f.tcpTimeout) },
    };
  }
  return {
    command: 'scan_rtu_slaves',
    args: {
      portName: f.portName,
      baudRate: f.baudRate,
      parity: f.parity,
      stopBits: f.stopBits,
      startId: textToNumber(f.idStart),
      endId: textToNumber(f.idEnd),
      timeoutMs: textToNumber(f.rtuTimeout),
    },
  };
}

/** The /24 around the own address: .1 to .254; null unless the address has four parts. */
export function subnetRange(ownIp: string): { start: string; end: string } | null {
  const parts = String(ownIp).split('.');
  if (parts.length !== 4) return null;
  const net = parts.slice(0, 3).join('.');
  return { start: `${net}.1`, end: `${net}.254` };
}

/** What is left, from the rate so far; empty before the first address is done. */
/**
 * The further of two progress reports. Ten probes report at once, so a report may arrive after
 * one that counted more; the view never steps back.
 */
export function furtherProgress(current: DiscoveryProgress | null, next: DiscoveryProgress): DiscoveryProgress {
  return current !== null && current.scanned > next.scanned ? current : next;
}

export function remainingTimeText(progress: DiscoveryProgress | null, startedAt: number | null, now: number): string {
  if (progress === null || startedAt === null || !progress.scanned) return '';
  const elapsed = (now - startedAt) / 1000;
  const rate = progress.scanned / elapsed;
  const remaining = (progress.total - progress.scanned) / rate;
  if (!(remaining >= 1)) return '< 1s';
  if (remaining < 60) return `~${Math.ceil(remaining)}s`;
  return `~${Math.ceil(remaining / 60)}m`;
}

/** "02: Illegal Data Address"; a code without a name reads "Unknown". */
export function exceptionText(code: number): string {
  return `${String(code).padStart(2, '0')}: ${EXCEPTION_NAMES[code] ?? 'Unknown'}`;
}

export function progressText(mode: DiscoverMode, p: DiscoveryProgress): string {
  return `${p.scanned}/${p.total} ${mode === 'tcp' ? 'IP-adressen' : 'slave IDs'} gescand`;
}

/** The hint of an idle tab without results, or null when it shows none. */
export function emptyHint(progress: DiscoveryProgress | null): string | null {
  if (progress === null) return 'Klik "Start Scan" om Modbus apparaten te zoeken';
  return (progress.percent ?? 0) >= 100 ? 'Geen apparaten gevonden' : null;
}

export function portLabel(p: PortInfo): string {
  return p.description ? `${String(p.name)} — ${String(p.description)}` : String(p.name);
}

/** The connectRtu arguments for a found slave, or null while no port is chosen. */
export function rtuConnectArgs(
  f: Pick<DiscoverForm, 'portName' | 'baudRate' | 'parity' | 'stopBits'>,
  slaveId: number,
): [string, number, number, string, number, number] | null {
  if (!f.portName) return null;
  return [f.portName, f.baudRate || 9600, 8, f.parity || 'None', f.stopBits || 1, slaveId];
}
