// @vitest-environment jsdom
// The page bridge over the shell's real page-side script, wired to a real diagnostics-host.
import { spawn, type ChildProcessWithoutNullStreams } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { createInterface } from 'node:readline';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { invoke, listen, type EventRecord } from '../src/bridge';

const HOST = process.env.PLOVARIN_HOST || resolve(__dirname, '../../build/diagnostics-host');
const BRIDGE_JS = resolve(__dirname, '../../src/shell/bridge.js');

let host: ChildProcessWithoutNullStreams;
let dataDir: string;
const shell = () => (window as unknown as { __plovarin: { receive(t: string): void } }).__plovarin;

beforeAll(() => {
  if (!existsSync(HOST)) throw new Error(`diagnostics-host not found at ${HOST} (set PLOVARIN_HOST)`);
  dataDir = mkdtempSync(join(tmpdir(), 'plovarin-bridge-'));
  host = spawn(HOST, ['--data-dir', dataDir]);
  (window as unknown as { webkit: unknown }).webkit = {
    messageHandlers: { plovarin: { postMessage: (t: string) => host.stdin.write(t + '\n') } },
  };
  new Function(readFileSync(BRIDGE_JS, 'utf8'))();
  createInterface({ input: host.stdout }).on('line', (line) => shell().receive(line));
});

afterAll(async () => {
  host.stdin.end();
  await new Promise((r) => (host.exitCode !== null ? r(null) : host.once('exit', r)));
  rmSync(dataDir, { recursive: true, force: true });
});

const event = (name: string, payload: unknown) => shell().receive(JSON.stringify({ event: name, payload }));

describe('invoke', () => {
  it('resolves a command without a result to null', async () => {
    await expect(invoke('plugin:event|unlisten', { event: 'scan_result', eventId: 12345 })).resolves.toBeNull();
  });
  it('rejects a refused argument with a text that names it', async () => {
    const err = await invoke('greet', { name: 5 }).catch((e: unknown) => e);
    expect(typeof err).toBe('string');
    expect(err).toContain('name');
  });
  it('rejects unknown and disallowed names with the shell texts', async () => {
    await expect(invoke('no_such_command')).rejects.toMatch(/not found/);
    await expect(invoke('plugin:opener|open', {})).rejects.toMatch(/not allowed/);
  });
  it('settles overlapping calls each with its own reply', async () => {
    const names = ['a', 'b', 'c', 'd'];
    const answers = await Promise.all(names.map((name) => invoke<string>('greet', { name })));
    answers.forEach((a, i) => expect(a).toContain(names[i]));
  });
});

describe('listen and unlisten', () => {
  it('delivers to every subscription and stops a released one at once', async () => {
    const first: EventRecord[] = [];
    const second: EventRecord[] = [];
    const releaseFirst = await listen('scan_result', (r) => first.push(r));
    const releaseSecond = await listen('scan_result', (r) => second.push(r));
    event('scan_result', { address: 1 });
    expect(first).toHaveLength(1);
    expect(second).toHaveLength(1);
    expect(first[0]).toMatchObject({ event: 'scan_result', payload: { address: 1 } });
    expect(first[0].id).not.toBe(second[0].id);

    const released = releaseFirst();
    event('scan_result', { address: 2 });
    expect(first).toHaveLength(1);
    expect(second.map((r) => (r.payload as { address: number }).address)).toEqual([1, 2]);
    await expect(released).resolves.toBeUndefined();
    await releaseSecond();
    event('scan_result', { address: 3 });
    expect(second).toHaveLength(2);
  });
  it('delivers nothing sent before the subscription was in place', async () => {
    const seen: EventRecord[] = [];
    event('scan_progress', { n: 0 });
    const release = await listen('scan_progress', (r) => seen.push(r));
    event('scan_progress', { n: 1 });
    expect(seen.map((r) => r.payload)).toEqual([{ n: 1 }]);
    await release();
  });
  it('rejects a bad event name and leaves no subscription', async () => {
    const seen: unknown[] = [];
    await expect(listen('bad name!', (r) => seen.push(r))).rejects.toMatch(/event name/i);
    event('bad name!', {});
    expect(seen).toEqual([]);
  });
});
