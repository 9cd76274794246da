// Starts the pymodbus test peer on loopback and waits for its READY line.
import { spawn } from 'node:child_process';
import { resolve } from 'node:path';
import { createInterface } from 'node:readline';
import { UI_DIR } from './harness.mjs';

const PEER = resolve(UI_DIR, '../tests/peers/modbus_server.py');

/** host: a 127.0.0.x address; port 0 lets the system choose; configFile in place of config. */
export function startTcpPeer({ config = {}, configFile, host = '127.0.0.1', port = 0, timeoutMs = 15_000 } = {}) {
  const settings = configFile ? ['--config', configFile] : ['--config-json', JSON.stringify(config)];
  const child = spawn('/usr/bin/python3', [PEER, '--tcp', String(port), '--host', host, ...settings], {
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let stderr = '';
  child.stderr.on('data', (d) => (stderr += d));
  return new Promise((ok, fail) => {
    const timer = setTimeout(() => {
      child.kill('SIGKILL');
      fail(new Error(`peer not ready within ${timeoutMs} ms: ${stderr}`));
    }, timeoutMs);
    child.once('exit', (code) => {
      clearTimeout(timer);
      fail(new Error(`peer exited with ${code}: ${stderr}`));
    });
    createInterface({ input: child.stdout }).on('line', (line) => {
      const m = /^READY (\d+)/.exec(line);
      if (!m) return;
      clearTimeout(timer);
      child.removeAllListeners('exit');
      ok({
        port: Number(m[1]),
        stop: () =>
          new Promise((r) => {
            if (child.exitCode !== null) return r();
            child.once('exit', () => r());
            child.kill('SIGTERM');
            setTimeout(() => child.kill('SIGKILL'), 2000).unref();
          }),
      });
    });
  });
}

/** A socat pseudo-terminal pair; resolves once both links exist. */
export async function startPtyPair({ timeoutMs = 10_000 } = {}) {
  const { mkdtempSync, existsSync, rmSync } = await import('node:fs');
  const { tmpdir } = await import('node:os');
  const { join } = await import('node:path');
  const dir = mkdtempSync(join(tmpdir(), 'plovarin-pty-'));
  const a = join(dir, 'a');
  const b = join(dir, 'b');
  const child = spawn('socat', [`pty,raw,echo=0,link=${a}`, `pty,raw,echo=0,link=${b}`], { stdio: 'ignore' });
  const end = Date.now() + timeoutMs;
  while (!(existsSync(a) && existsSync(b))) {
    if (Date.now() > end || child.exitCode !== null) {
      child.kill('SIGKILL');
      throw new Error('socat pty pair not ready');
    }
    await new Promise((r) => setTimeout(r, 50));
  }
  return {
    a,
    b,
    stop: () =>
      new Promise((r) => {
        const done = () => {
          rmSync(dir, { recursive: true, force: true });
          r();
        };
        if (child.exitCode !== null) return done();
        child.once('exit', done);
        child.kill('SIGTERM');
        setTimeout(() => child.kill('SIGKILL'), 2000).unref();
      }),
  };
}
