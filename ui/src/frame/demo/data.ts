// Simulated devices, log points, scan results and console traffic for demo mode.
import type { ConsoleEntry, FramePart } from '../consoleTypes';

export interface DemoRegister {
  address: number;
  label: string;
  unit: string;
  value: number;
  jitter: number;
}

export interface DemoDevice {
  id: string;
  name: string;
  status: string;
  connType: string;
  details: string;
  slaveId: number;
  registers: DemoRegister[];
}

export interface ChartPoint {
  time: string;
  ts: number;
  [series: string]: number | string;
}

export interface RegisterScanResult {
  function_code: number;
  address: number;
  value: number;
  data_type_hint: string;
}

export const DEMO_DEVICES: DemoDevice[] = [
  {
    id: 'demo-1',
    name: 'Eastron SDM72D-M',
    status: 'online',
    connType: 'tcp',
    details: '192.168.68.200:502',
    slaveId: 1,
    registers: [
      { address: 0, label: 'Voltage L1', unit: 'V', value: 230.2, jitter: 2 },
      { address: 6, label: 'Current L1', unit: 'A', value: 12.4, jitter: 1 },
      { address: 12, label: 'Power L1', unit: 'W', value: 2856, jitter: 50 },
      { address: 70, label: 'Frequency', unit: 'Hz', value: 50.02, jitter: 0.05 },
      { address: 72, label: 'Import kWh', unit: 'kWh', value: 14523.7, jitter: 0.1 },
    ],
  },
  {
    id: 'demo-2',
    name: 'Warmtepomp Daikin',
    status: 'warning',
    connType: 'tcp',
    details: '192.168.68.210:502',
    slaveId: 2,
    registers: [
      { address: 0, label: 'Watertemp', unit: '°C', value: 42.5, jitter: 1 },
      { address: 2, label: 'Buitentemp', unit: '°C', value: 7.3, jitter: 0.5 },
      { address: 4, label: 'COP', unit: '', value: 3.2, jitter: 0.2 },
    ],
  },
  {
    id: 'demo-3',
    name: 'Laadpaal ABB Terra',
    status: 'offline',
    connType: 'rtu',
    details: 'COM3 @ 9600-8N1',
    slaveId: 10,
    registers: [
      { address: 0, label: 'Status', unit: '', value: 0, jitter: 0 },
      { address: 2, label: 'Charge Power', unit: 'W', value: 0, jitter: 0 },
    ],
  },
];

export type RandomSource = () => number;

/** value + (r - 0.5) * jitter, rounded to one decimal with halves going up. */
export function demoReading(value: number, jitter: number, random: RandomSource = Math.random): number {
  const raw = value + (random() - 0.5) * jitter;
  return Math.round(raw * 10) / 10;
}

function two(n: number): string {
  return String(n).padStart(2, '0');
}

export function clockText(ms: number): string {
  const d = new Date(ms);
  return `${two(d.getHours())}:${two(d.getMinutes())}:${two(d.getSeconds())}`;
}

export function secondsAgoClock(seconds: number, now: number = Date.now()): string {
  return clockText(now - seconds * 1000);
}

export function demoLogPoints(now: number = Date.now(), random: RandomSource = Math.random): ChartPoint[] {
  const start = now - 1_800_000;
  const points: ChartPoint[] = [];
  for (let i = 0; i < 500; i++) {
    const ts = start + i * 3600;
    points.push({
      time: clockText(ts),
      ts,
      'Voltage L1': demoReading(230.2, 3, random),
      Frequency: demoReading(50.02, 0.1, random),
      'Import kWh': 14523.7 + i * 0.003,
    });
  }
  return points;
}

const SCAN_ADDRESSES = [0, 1, 2, 3, 6, 7, 12, 13, 14, 15, 30, 31, 40, 41, 42, 70, 71, 72, 73, 84, 85];

export function demoScanResults(random: RandomSource = Math.random): RegisterScanResult[] {
  return SCAN_ADDRESSES.map((address) => ({
    function_code: 4,
    address,
    value: Math.floor(random() * 65535),
    data_type_hint: address % 2 === 0 ? 'Float32 (high)' : 'Float32 (low)',
  }));
}

export function hexByte(n: number): string {
  return n.toString(16).toUpperCase().padStart(2, '0');
}

const RESPONSE_VALUES = [231.4, 4.82, 2847.5, 49.99, 12.3, 0.87, 1523.2, 230.8, 5.01, 2801.3, 50.01, 11.9];

/** One decimal, rounded on the exact stored value with halves going up. */
export function oneDecimal(v: number): string {
  // toFixed rounds the exact binary value and picks the larger neighbour on a tie.
  return v.toFixed(1);
}

export function demoConsoleEntries(now: number = Date.now(), random: RandomSource = Math.random): ConsoleEntry[] {
  const entries: ConsoleEntry[] = [];
  let counter = 0;
  const add = (seconds: number, e: Omit<ConsoleEntry, 'id' | 'timestamp'>) => {
    counter += 1;
    entries.push({ id: counter, timestamp: secondsAgoClock(seconds, now), ...e });
  };
  const joined = (parts: FramePart[]) => parts.map((p) => p.text).join(' ');

  const request = (u: number, f: number, a: number, q: number, seconds: number) => {
    const parts: FramePart[] = [
      { text: hexByte(u), color: '#60A5FA' },
      { text: hexByte(f), color: '#22C55E' },
      { text: `${hexByte(a >> 8)} ${hexByte(a & 0xff)}`, color: '#A3A3A3' },
      { text: `${hexByte(q >> 8)} ${hexByte(q & 0xff)}`, color: '#FAFAFA' },
      { text: 'XX XX', color: '#FB923C' },
    ];
    add(seconds, {
      direction: 'TX',
      message: joined(parts),
      description: `Read ${q} registers from address ${a}`,
      parts,
    });
  };
  const response = (u: number, f: number, b: number, v: number, seconds: number) => {
    const data: string[] = [];
    for (let i = 0; i < b; i++) data.push(hexByte(Math.floor(random() * 256)));
    const parts: FramePart[] = [
      { text: hexByte(u), color: '#60A5FA' },
      { text: hexByte(f), color: '#22C55E' },
      { text: hexByte(b), color: '#A3A3A3' },
      { text: data.join(' '), color: '#FAFAFA' },
      { text: 'XX XX', color: '#FB923C' },
    ];
    add(seconds, {
      direction: 'RX',
      message: joined(parts),
      description: `${oneDecimal(v)} (Float32)`,
      parts,
    });
  };

  for (let k = 0; k < 12; k++) {
    request(1, 3, 2 * k, 2, 30 - 2 * k);
    response(1, 3, 4, RESPONSE_VALUES[k], 29.5 - 2 * k);
  }
  add(6, {
    direction: 'TX',
    message: '01 04 01 F4 00 02 XX XX',
    description: 'Read 2 registers from address 500',
    parts: [
      { text: '01', color: '#60A5FA' },
      { text: '04', color: '#22C55E' },
      { text: '01 F4', color: '#A3A3A3' },
      { text: '00 02', color: '#FAFAFA' },
      { text: 'XX XX', color: '#FB923C' },
    ],
  });
  add(5.5, {
    direction: 'ERROR',
    message: '01 84 02 XX XX',
    description: 'Exception 02: Illegal Data Address \u2014 register 500 bestaat niet',
    parts: [
      { text: '01', color: '#60A5FA' },
      { text: '84', color: '#EF4444' },
      { text: '02', color: '#EF4444' },
      { text: 'XX XX', color: '#FB923C' },
    ],
  });
  add(3, {
    direction: 'TX',
    message: '0A 03 00 00 00 0A XX XX',
    description: 'Read 10 Holding Registers from address 0 (slave 10)',
  });
  add(1, {
    direction: 'ERROR',
    message: 'Timeout: geen antwoord van slave 10 binnen 1000ms',
    description: 'Controleer kabel, slave ID, en baudrate',
  });
  return entries;
}
