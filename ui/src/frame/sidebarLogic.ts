// Pure rules of the sidebar's profile list.
import type { ConnectionInfo } from '../connection/store';

export interface ConnectionProfile {
  id: string;
  name: string;
  conn_type: string;
  tcp_ip: string | null;
  tcp_port: number | null;
  rtu_port: string | null;
  rtu_baud: number | null;
  rtu_parity?: string | null;
  rtu_stop_bits?: number | null;
  slave_id: number;
}

/** The address of a TCP link's details: everything before the last ":". */
export function linkAddress(details: string): string {
  const at = details.lastIndexOf(':');
  return at < 0 ? details : details.slice(0, at);
}

/** The port name of a serial link's details: everything before " @ ". */
export function linkPortName(details: string): string {
  const at = details.indexOf(' @ ');
  return at < 0 ? details : details.slice(0, at);
}

function hasText(v: string | null | undefined): v is string {
  return typeof v === 'string' && v !== '';
}

function hasNumber(v: number | null | undefined): v is number {
  return typeof v === 'number' && v !== 0 && !Number.isNaN(v);
}

/** True when an open link has the profile's exact address (or port name) and unit id. */
export function isProfileConnected(profile: ConnectionProfile, connections: ConnectionInfo[]): boolean {
  const tcp = profile.conn_type === 'tcp';
  const wanted = tcp ? profile.tcp_ip : profile.rtu_port;
  if (!hasText(wanted)) return false;
  return connections.some(
    (c) =>
      c.slave_id === profile.slave_id &&
      typeof c.details === 'string' &&
      (tcp ? linkAddress(c.details) : linkPortName(c.details)) === wanted,
  );
}

export type ConnectPlan =
  | { kind: 'none' }
  | { kind: 'tcp'; ip: string; port: number; slaveId: number }
  | {
      kind: 'rtu' | 'ascii';
      portName: string;
      baudRate: number;
      dataBits: number;
      parity: string;
      stopBits: number;
      slaveId: number;
    };

/** What a double-click on a profile that is not connected opens. */
export function connectPlan(p: ConnectionProfile): ConnectPlan {
  if (p.conn_type === 'tcp') {
    if (hasText(p.tcp_ip) && hasNumber(p.tcp_port)) {
      return { kind: 'tcp', ip: p.tcp_ip, port: p.tcp_port, slaveId: p.slave_id };
    }
    return { kind: 'none' };
  }
  if ((p.conn_type === 'rtu' || p.conn_type === 'ascii') && hasText(p.rtu_port) && hasNumber(p.rtu_baud)) {
    return {
      kind: p.conn_type,
      portName: p.rtu_port,
      baudRate: p.rtu_baud,
      dataBits: 8,
      parity: hasText(p.rtu_parity) ? p.rtu_parity : 'None',
      stopBits: hasNumber(p.rtu_stop_bits) ? p.rtu_stop_bits : 1,
      slaveId: p.slave_id,
    };
  }
  return { kind: 'none' };
}
