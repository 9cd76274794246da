#!/usr/bin/env bash
# Smoke test of the desktop program: starts the real window under a virtual X server with a
# fresh data directory and checks the window, the database and calls through the real bridge.
#   scripts/smoke-test.sh BUILD_DIR
set -euo pipefail

fail() {
  echo "smoke: FAIL: $*" >&2
  exit 1
}

if [[ ${1:-} != --inside ]]; then
  build=${1:-build}
  bin=$(cd "$build" && pwd)/plovarin-diagnostics
  [[ -x $bin ]] || fail "no program at $bin"
  command -v xvfb-run >/dev/null || fail "xvfb-run is missing (scripts/install-deps.sh)"
  command -v xwininfo >/dev/null || fail "xwininfo is missing (scripts/install-deps.sh)"

  # Without a display the program ends at once with status 101 and writes nothing.
  empty=$(mktemp -d)
  status=0
  env -u DISPLAY -u WAYLAND_DISPLAY XDG_DATA_HOME="$empty" timeout 20 "$bin" 2>"$empty.err" || status=$?
  message=$(cat "$empty.err")
  left=$(ls -A "$empty")
  rm -rf "$empty" "$empty.err"
  [[ $status -eq 101 ]] || fail "status $status without a display"
  [[ $message == "error while running the application: "* ]] || fail "without a display: $message"
  [[ -z $left ]] || fail "files written without a display: $left"

  exec timeout 60 xvfb-run -a "$0" --inside "$bin"
fi

# Inside the virtual X server.
bin=$2
peers=$(cd "$(dirname "$0")/../tests/peers" && pwd)
work=$(mktemp -d)
pid=""
cleanup() {
  [[ -n $pid ]] && kill -KILL "$pid" 2>/dev/null || true
  if [[ -n ${peer_pid:-} ]]; then
    { kill -KILL "$peer_pid" && wait "$peer_pid"; } 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

export XDG_DATA_HOME=$work/data XDG_CACHE_HOME=$work/cache
export WEBKIT_DISABLE_COMPOSITING_MODE=1

# A failing set-up step (a file where the data directory belongs) ends with status 101.
touch "$work/occupied"
status=0
XDG_DATA_HOME=$work/occupied/share timeout 20 "$bin" 2>"$work/setup.err" || status=$?
[[ $status -eq 101 ]] || fail "status $status after a failing set-up step"
grep -q '^Failed to initialize database: "Failed to create app dir: ' "$work/setup.err" ||
  fail "set-up failure report: $(cat "$work/setup.err")"

# A device that never answers, so reads are still waiting when the window closes.
peer_pid=""
coproc PEER { exec /usr/bin/python3 "$peers/fault_peer.py" --mode silence --host 127.0.0.1; }
peer_pid=$PEER_PID
read -r -t 10 peer_port <&"${PEER[0]}" || fail "the silent peer did not start"

log=$work/stderr.log
PLOVARIN_SMOKE_PROBE=1 PLOVARIN_SMOKE_PEER=$peer_port "$bin" 2>"$log" &
pid=$!

report=""
for _ in $(seq 1 450); do
  report=$(sed -n 's/^plovarin-smoke: //p' "$log")
  report=${report%%$'\n'*}
  [[ -n $report ]] && break
  kill -0 "$pid" 2>/dev/null || { cat "$log" >&2; fail "the program ended before the page answered"; }
  sleep 0.1
done
[[ -n $report ]] || { cat "$log" >&2; fail "no answer from the page"; }
echo "smoke: probe: $report"

# The window: title, size, minimum size and icon.
tree=$(xwininfo -root -tree)
line=$(grep -m1 '"Plovarin Diagnostics"' <<<"$tree") || fail "no window titled \"Plovarin Diagnostics\""
window=$(awk '{print $1}' <<<"$line")
grep -q '1280x800' <<<"$line" || fail "window is not 1280x800: $line"
hints=$(xprop -id "$window" WM_NORMAL_HINTS)
grep -q 'minimum size: 1024 by 600' <<<"$hints" || fail "minimum size is not 1024x600: $hints"
icon=$(xprop -id "$window" _NET_WM_ICON)
grep -q 'Icon (32 x 32)' <<<"$icon" || fail "window has no 32x32 icon"

# The database under XDG_DATA_HOME.
db=$XDG_DATA_HOME/com.plovarin.diagnostics/diagnostics.db
[[ -f $db ]] || fail "no database at $db"
if command -v sqlite3 >/dev/null; then
  tables=$(sqlite3 "$db" "SELECT group_concat(name, ' ') FROM (SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name)")
  [[ $tables == "device_templates log_data log_sessions profiles" ]] || fail "tables: $tables"
fi

# The calls through the bridge: a main-thread command, a refusal, an unknown name, a task.
/usr/bin/python3 - "$report" <<'EOF' || fail "unexpected answers from the bridge"
import json, sys
r = json.loads(sys.argv[1])
problems = []
if r.get("greet") != {"ok": "Hello, smoke! Welcome to Plovarin Diagnostics."}:
    problems.append("greet: %r" % r.get("greet"))
welcome = "! Welcome to Plovarin Diagnostics."
if r.get("unicode") != {"ok": "Hello, \u00e9\u20ac\U0001F600\u2028" + welcome}:
    problems.append("text outside ASCII: %r" % r.get("unicode"))
if r.get("lone") != {"ok": "Hello, \ufffdx" + welcome}:
    problems.append("lone surrogate: %r" % r.get("lone"))
if "`name`" not in r.get("refused", {}).get("err", ""):
    problems.append("refusal: %r" % r.get("refused"))
if "not found" not in r.get("unknown", {}).get("err", ""):
    problems.append("unknown name: %r" % r.get("unknown"))
if not isinstance(r.get("task", {}).get("ok"), list):
    problems.append("task command: %r" % r.get("task"))
if r.get("location") != "app://localhost/index.html" or r.get("kept") is not True:
    problems.append("navigation left the page: %r" % r)
if "threw" in r.get("unserialisable", {}) or not isinstance(r.get("unserialisable", {}).get("err"), str):
    problems.append("arguments without a JSON form: %r" % r.get("unserialisable"))
busy = r.get("busy") or {}
if not isinstance(busy.get("ok"), str) or len(busy["ok"]) != 36:
    problems.append("link to the silent peer: %r" % busy)
# Each Edit item acts on the focused text field: [value, selected length, field focused].
edit = r.get("edit") or []
want = [["smoke-edit", 10], ["smoke-edit", 10], ["smoke-editsmoke-edit", 0],
        ["smoke-editsmoke-edit", 20], ["", 0]]
if [e[:2] for e in edit[:5]] != want or [e[0] for e in edit[5:]] != ["smoke-editsmoke-edit", ""] \
        or not all(e[2] for e in edit):
    problems.append("edit menu: %r" % edit)
menu = [[title, items] for title, items in r.get("menu", [])]
if menu != [["Plovarin Diagnostics", ["About", "-", "Quit"]], ["File", ["Close Window"]],
            ["Edit", ["Undo", "Redo", "-", "Cut", "Copy", "Paste", "Select All"]],
            ["View", ["Full Screen"]], ["Window", ["Minimize", "Maximize", "-", "Close Window"]],
            ["Help", []]]:
    problems.append("menu (no item may take a key combination): %r" % r.get("menu"))
if r.get("title") != "Plovarin Diagnostics" or r.get("rendered", 0) < 1 or r.get("styles", 0) < 1:
    problems.append("page did not load: %r" % r)
for p in problems:
    print("smoke:", p, file=sys.stderr)
sys.exit(1 if problems else 0)
EOF

# Closing the window ends the process, with status 0, though reads queued behind the silent
# peer would keep the link busy for a minute.
kill -TERM "$pid"
for _ in $(seq 1 100); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then fail "the program did not end after its window closed"; fi
status=0
wait "$pid" || status=$?
pid=""
[[ $status -eq 0 ]] || fail "exit status $status after closing the window"
echo "smoke: ok"
