// "Bekijk" of a stored session of 50,000 samples in Chromium: time from the click to the
// drawn chart, split at the moment the reply's text reached the page (the harness hands
// long replies over by a fetch, whose resource timing marks it), and the longest
// main-thread task meanwhile. Prints medians over the rounds.
//
//   node bench/logger_view.mjs [build-dir] [rounds]
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { launchApp, waitFor } from '../ui/e2e/harness.mjs';

const build = resolve(process.argv[2] ?? 'build');
const rounds = Number(process.argv[3] ?? 5);
process.env.PLOVARIN_HOST ??= join(build, 'diagnostics-host');

const SAMPLES = 50_000;
const SESSION = '00000000-0000-4000-8000-00000000beef';

// Two series, one round every 100 ms, a slow wave with noise; written straight into the
// database the host has just created.
const FILL = `
import math, sqlite3, sys
db = sqlite3.connect(sys.argv[1], timeout=10)
t0 = 1_700_000_000_000
db.execute("INSERT INTO log_sessions (id, name, start_time, end_time, connection_info) VALUES (?, ?, ?, ?, ?)",
           (sys.argv[2], "Bench 50k", t0, t0 + ${SAMPLES / 2} * 100, "TCP 127.0.0.1:502"))
rows = []
for i in range(${SAMPLES / 2}):
    ts = t0 + i * 100
    rows.append((sys.argv[2], ts, 0, 4, 17254, 230 + 2 * math.sin(i / 500) + (i * 7919 % 13) / 10, "Voltage L1"))
    rows.append((sys.argv[2], ts, 70, 4, 16968, 50 + 0.05 * math.cos(i / 300), "Frequency"))
db.executemany("INSERT INTO log_data (session_id, timestamp, address, fc, raw_value, interpreted_value, label) VALUES (?, ?, ?, ?, ?, ?, ?)", rows)
db.commit()
`;

function median(xs) {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.floor(s.length / 2)];
}

const dataDir = mkdtempSync(join(tmpdir(), 'plovarin-bench-log-'));
const app = await launchApp({ dataDir });
try {
  const { page } = app;
  // The host's set-up step has run once it answers.
  await app.host.request('list_log_sessions', {});
  execFileSync('/usr/bin/python3', ['-c', FILL, join(dataDir, 'diagnostics.db'), SESSION]);
  await page.getByRole('tab', { name: 'Logger', exact: true }).click();
  const view = page.locator(`[data-session="${SESSION}"] [aria-label="Bekijk"]`);
  await view.waitFor();

  const times = [];
  const pageTimes = [];
  const longest = [];
  for (let r = 0; r < rounds; r++) {
    const result = await page.evaluate(
      ({ session }) =>
        new Promise((done, fail) => {
          let longTask = 0;
          const observer = new PerformanceObserver((list) => {
            for (const e of list.getEntries()) longTask = Math.max(longTask, e.duration);
          });
          observer.observe({ type: 'longtask' });
          const button = document.querySelector(`[data-session="${session}"] [aria-label="Bekijk"]`);
          const t0 = performance.now();
          button.click();
          const limit = setTimeout(() => fail(new Error('chart not drawn within 30 s')), 30_000);
          const check = () => {
            const paths = document.querySelectorAll('[data-testid="session-chart"] path.recharts-curve');
            if (paths.length === 2 && paths[0].getAttribute('d')) {
              // The next frame is the one that shows it.
              requestAnimationFrame(() =>
                setTimeout(() => {
                  clearTimeout(limit);
                  const end = performance.now();
                  const reply = performance
                    .getEntriesByType('resource')
                    .filter((e) => e.name.includes('/__host-line/') && e.startTime >= t0)
                    .at(-1);
                  // Long tasks are reported after they end; give the last one a moment.
                  setTimeout(() => {
                    observer.disconnect();
                    done({
                      ms: end - t0,
                      page: reply ? end - reply.responseEnd : NaN,
                      longTask,
                      header: document.querySelector('[data-testid="session-view-meta"]').textContent,
                    });
                  }, 50);
                }, 0),
              );
              return;
            }
            requestAnimationFrame(check);
          };
          requestAnimationFrame(check);
        }),
      { session: SESSION },
    );
    if (!result.header.endsWith(`| ${SAMPLES} records`)) throw new Error(`unexpected header: ${result.header}`);
    times.push(result.ms);
    pageTimes.push(result.page);
    longest.push(result.longTask);
    await page.getByRole('button', { name: 'Terug' }).click();
    await waitFor(async () => (await view.count()) === 1, { message: 'session list back' });
  }
  const t = median(times);
  const p = median(pageTimes);
  const lt = median(longest);
  console.log(`Stored session view, "Bekijk" of ${SAMPLES.toLocaleString('en')} samples in Chromium (${rounds} rounds, medians)`);
  console.log(`  click to drawn chart      ${t.toFixed(0)} ms  (goal < 1000 ms: ${(t / 1000).toFixed(2)}x of it)`);
  console.log(`    of which query and transfer ${(t - p).toFixed(0)} ms, page (parse, derive, draw) ${p.toFixed(0)} ms`);
  console.log(`  longest main-thread task  ${lt > 0 ? `${lt.toFixed(0)} ms` : 'none over 50 ms'}`);
} finally {
  await app.close();
  rmSync(dataDir, { recursive: true, force: true });
}
