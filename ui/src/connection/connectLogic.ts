// Pure rules of the Connect tab: the form, profiles loaded into it and
// saved from it, the status line and the quick-test rows.
import { hex4 } from './decoders';
import { textToNumber } from './explorerLogic';
import { serialLinkText, type ConnectionFields } from './store';

export type ConnectMode = 'tcp' | 'rtu' | 'ascii';

export const BAUD_RATES: readonly number[] = [2400, 4800, 9600, 19200, 38400, 57600, 115200];
export const PARITIES: readonly string[] = ['None', 'Even', 'Odd'];
export const STOP_BITS: readonly number[] = [1, 2];

export const MODE_COLORS: Readonly<Record<ConnectMode, { base: string; hover: string }>> = {
  tcp: { base: '#3B82F6', hover: '#60A5FA' },
  rtu: { base: '#FB923C', hover: '#FDBA74' },
  ascii: { base: '#A855F7', hover: '#C084FC' },
};

export interface ConnectForm {
  mode: ConnectMode;
  ipText: string;
  portText: string;
  portName: string;
  baudRate: number;
  parity: string;
  stopBits: number;
  slaveText: string;
}

export const INITIAL_FORM: ConnectForm = {
  mode: 'tcp',
  ipText: '192.168.68.200',
  portText: '502',
  portName: '',
  baudRate: 9600,
  parity: 'None',
  stopBits: 1,
  slaveText: '1',
};

export interface ConnectionProfile {
  id: string;
  name: string;
  conn_type: string;
  tcp_ip?: string | null;
  tcp_port?: number | null;
  rtu_port?: string | null;
  rtu_baud?: number | null;
  rtu_parity?: string | null;
  rtu_stop_bits?: number | null;
  slave_id: number;
}

function isSet<T>(v: T | null | undefined): v is T {
  return v !== undefined && v !== null && (v as unknown) !== '' && (v as unknown) !== 0;
}

/** The form after loading a profile; fields the profile leaves unset keep their values. */
export function applyProfile(form: ConnectForm, p: ConnectionProfile): ConnectForm {
  const next: ConnectForm = { ...form };
  if (p.conn_type === 'tcp') {
    next.mode = 'tcp';
    if (isSet(p.tcp_ip)) next.ipText = String(p.tcp_ip);
    if (isSet(p.tcp_port)) next.portText = String(p.tcp_port);
  } else {
    next.mode = p.conn_type === 'ascii' ? 'ascii' : 'rtu';
    if (isSet(p.rtu_port)) next.portName = String(p.rtu_port);
    if (isSet(p.rtu_baud)) next.baudRate = Number(p.rtu_baud);
    if (isSet(p.rtu_parity)) next.parity = String(p.rtu_parity);
    if (isSet(p.rtu_stop_bits)) next.stopBits = Number(p.rtu_stop_bits);
  }
  next.slaveText = String(p.slave_id);
  return next;
}

/** The record sent by "save_profile", every key in order; values from the form. */
export function saveRecord(name: string, form: ConnectForm): Record<string, unknown> {
  const tcp = form.mode === 'tcp';
  return {
    id: null,
    name: name.trim(),
    conn_type: form.mode,
    tcp_ip: tcp ? form.ipText : null,
    tcp_port: tcp ? textToNumber(form.portText) : null,
    rtu_port: tcp ? null : form.portName,
    rtu_baud: tcp ? null : form.baudRate,
    rtu_parity: tcp ? null : form.parity,
    rtu_stop_bits: tcp ? null : form.stopBits,
    slave_id: textToNumber(form.slaveText),
    registers: [],
  };
}

/** The second line of a profile row. */
export function profileSubline(p: ConnectionProfile): string {
  const where =
    p.conn_type === 'tcp'
      ? `${String(p.tcp_ip ?? '')}:${String(p.tcp_port ?? '')}`
      : `${String(p.rtu_port ?? '')} @ ${String(p.rtu_baud ?? '')}`;
  return `${where}  ID:${String(p.slave_id)}`;
}

/** The IP text suggested from the own address: its first three parts and ".200". */
export function suggestedIp(own: string): string | null {
  const parts = own.split('.');
  return parts.length === 4 ? `${parts.slice(0, 3).join('.')}.200` : null;
}

export function statusText(
  s: Pick<ConnectionFields, 'status' | 'connectionType' | 'ip' | 'port' | 'portName' | 'baudRate' | 'parity' | 'stopBits' | 'slaveId'>,
): string {
  if (s.status !== 'connected') return 'Niet verbonden';
  if (s.connectionType === 'rtu' || s.connectionType === 'ascii') {
    const kind = s.connectionType === 'rtu' ? 'RTU' : 'ASCII';
    return `${kind} via ${serialLinkText(s.portName, s.baudRate, s.parity, s.stopBits)} (Slave ID: ${s.slaveId})`;
  }
  return `Verbonden met ${s.ip}:${s.port}`;
}

export function quickTestRows(values: readonly number[]): Array<{ address: string; hex: string; decimal: string }> {
  return values.map((v, i) => ({ address: String(i).padStart(5, '0'), hex: `0x${hex4(v)}`, decimal: String(v) }));
}

type LinkFields = Pick<
  ConnectionFields,
  'connectionType' | 'ip' | 'port' | 'portName' | 'baudRate' | 'parity' | 'stopBits' | 'slaveId'
>;

/** The form showing the current link's settings; the other transport's fields stay as they were. */
export function formFromLink(form: ConnectForm, link: LinkFields): ConnectForm {
  const slaveText = String(link.slaveId);
  if (link.connectionType === 'tcp') return { ...form, mode: 'tcp', ipText: link.ip, portText: String(link.port), slaveText };
  if (link.connectionType === 'rtu' || link.connectionType === 'ascii') {
    const { portName, baudRate, parity, stopBits } = link;
    return { ...form, mode: link.connectionType, portName, baudRate, parity, stopBits, slaveText };
  }
  return form;
}

export const NOTE_PORT = 'Alleen hele getallen van 1 t/m 65535.';
export const NOTE_SLAVE = 'Alleen hele getallen van 0 t/m 255.';
export const NOTE_BAUD = 'Alleen een positief heel getal.';

export interface FieldNotes {
  port?: string;
  slave?: string;
  baud?: string;
}

function wholeIn(n: number, low: number, high: number): boolean {
  return Number.isInteger(n) && n >= low && n <= high;
}

/** The notes that keep "Connect" disabled; the fields of the other transport are not checked. */
export function fieldNotes(form: ConnectForm): FieldNotes {
  const notes: FieldNotes = {};
  if (form.mode === 'tcp') {
    if (!wholeIn(textToNumber(form.portText), 1, 65535)) notes.port = NOTE_PORT;
  } else if (!wholeIn(form.baudRate, 1, 0xffffffff)) {
    notes.baud = NOTE_BAUD;
  }
  if (!wholeIn(textToNumber(form.slaveText), 0, 255)) notes.slave = NOTE_SLAVE;
  return notes;
}
