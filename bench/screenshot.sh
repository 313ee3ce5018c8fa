#!/usr/bin/env bash
# Screenshots through the program as a user takes them: Full Screen tile, then
# Return; the time from the key press to the file complete (the file appears
# whole, by rename), PNG and JPG, with the program's own split (our windows off
# the screen, grab, strokes, encode, write). Beside it in the same run, the tools
# a user would use instead on the same screen: ImageMagick's `import -window
# root` and `ffmpeg -f x11grab -frames:v 1`. Then the time from an F9 press
# (another program has the focus) to the countdown on the screen.
#
#   bench/screenshot.sh [BUILD_DIR] [RUNS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
runs=${2:-10}
exe="$build/norvel"
[ -x "$exe" ] || { echo "no program at $exe: build it first" >&2; exit 2; }
if [ -z "${NORVEL_SESSION:-}" ]; then
    exec "$root/scripts/session" -- "$0" "$build" "$runs"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/shotbench.XXXXXX")
# A busy 1920 x 1080 picture on the screen, which PNG cannot squeeze to nothing.
convert -size 1920x1080 plasma:fractal -blur 0x1 "$work/desk.png"
display -geometry +0+0 -borderwidth 0 -immutable "$work/desk.png" &
viewer=$!
xmessage -geometry +40+900 "another program" &
other=$!
trap 'kill $viewer $other 2>/dev/null || true' EXIT
sleep 2

python3 - "$exe" "$runs" "$work" <<'PY'
import os, re, statistics, subprocess, sys, time

exe, runs, work = sys.argv[1], int(sys.argv[2]), sys.argv[3]

def x(*args):
    return subprocess.run(["xdotool", *args], capture_output=True, text=True).stdout.strip()

def median_ms(values):
    return statistics.median(values) * 1000

def start_program(name, fmt):
    home = os.path.join(work, name)
    shots = os.path.join(home, "shots")
    for d in ("home", "config/Zantaro", "data", "tmp"):
        os.makedirs(os.path.join(home, d), exist_ok=True)
    with open(os.path.join(home, "config/Zantaro/Norvel.conf"), "w") as f:
        f.write(f"[%General]\nfirstRun=false\n[screenshot]\nformat={fmt}\nsaveLocation={shots}\n")
    env = dict(os.environ, HOME=home + "/home", XDG_CONFIG_HOME=home + "/config",
               XDG_DATA_HOME=home + "/data", TMPDIR=home + "/tmp")
    out = open(os.path.join(home, "out.txt"), "w")
    proc = subprocess.Popen([exe], env=env, stdout=out, stderr=subprocess.STDOUT)
    for _ in range(200):
        win = x("search", "--onlyvisible", "--pid", str(proc.pid)).split("\n")[0]
        if win:
            break
        time.sleep(0.05)
    time.sleep(2)
    geo = dict(l.split("=") for l in x("getwindowgeometry", "--shell", win).split("\n"))
    return proc, shots, os.path.join(home, "out.txt"), int(geo["X"]), int(geo["Y"])

def ours(fmt):
    proc, shots, log, X, Y = start_program("norvel-" + fmt, fmt)
    times = []
    for _ in range(runs):
        x("mousemove", str(X + 40), str(Y + 112), "click", "1")       # Screenshot tab
        time.sleep(0.3)
        x("mousemove", str(X + 250), str(Y + 105), "click", "1")      # Full Screen tile
        time.sleep(0.8)
        before = set(os.listdir(shots)) if os.path.isdir(shots) else set()
        t0 = time.perf_counter()
        x("key", "Return")
        while True:
            now = set(os.listdir(shots)) if os.path.isdir(shots) else set()
            if now - before:
                break
            time.sleep(0.001)
        times.append(time.perf_counter() - t0)
        time.sleep(0.8)
        x("key", "Return")                                            # the "Screenshot Saved" box
        time.sleep(0.5)
    proc.terminate(); proc.wait()
    split = [list(map(int, m)) for m in re.findall(
        r"Screenshot timings \(ms\): hide (\d+) grab (\d+) paint (\d+) encode (\d+) write (\d+)", open(log).read())]
    parts = [statistics.median(col) for col in zip(*split)] if split else []
    size = statistics.median(os.path.getsize(os.path.join(shots, f)) for f in os.listdir(shots))
    return times, parts, size

def tool(command, out):
    times = []
    for _ in range(runs):
        if os.path.exists(out):
            os.remove(out)
        t0 = time.perf_counter()
        subprocess.run(command + [out], check=True, capture_output=True)
        times.append(time.perf_counter() - t0)
    return times, os.path.getsize(out)

def xdotool_cost():
    times = []
    for _ in range(runs):
        t0 = time.perf_counter(); x("key", "shift"); times.append(time.perf_counter() - t0)
    return times

display = os.environ["DISPLAY"]
print(f"{runs} runs each, 1920x1080, {os.cpu_count()} CPUs; medians")
for fmt, ext in (("PNG", "png"), ("JPG", "jpg")):
    t, parts, size = ours(fmt)
    it, isize = tool(["import", "-window", "root"], os.path.join(work, "import." + ext))
    ft, fsize = tool(["ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "x11grab",
                      "-video_size", "1920x1080", "-i", display, "-frames:v", "1"], os.path.join(work, "ffmpeg." + ext))
    best = min(median_ms(it), median_ms(ft))
    print(f"{fmt}: Norvel Return to file complete {median_ms(t):.0f} ms ({size/1e6:.2f} MB); "
          f"import -window root {median_ms(it):.0f} ms ({isize/1e6:.2f} MB); "
          f"ffmpeg x11grab {median_ms(ft):.0f} ms ({fsize/1e6:.2f} MB); "
          f"ratio to the faster: {median_ms(t)/best:.2f}")
    if parts:
        print(f"     Norvel's split: windows off the screen {parts[0]:.0f}, grab {parts[1]:.0f}, strokes {parts[2]:.0f}, "
              f"encode {parts[3]:.0f}, write {parts[4]:.0f} ms")
print(f"xdotool key's own run (included above): {median_ms(xdotool_cost()):.0f} ms")

# F9 with another program focused, until a 200 x 240 window (the countdown) is mapped.
proc, shots, log, X, Y = start_program("norvel-f9", "PNG")
other = x("search", "--onlyvisible", "--classname", "xmessage").split("\n")[0]
delays = []
for _ in range(runs):
    x("windowactivate", "--sync", other)
    time.sleep(0.3)
    t0 = time.perf_counter()
    x("key", "F9")
    while "200x240" not in subprocess.run(["xwininfo", "-root", "-tree"], capture_output=True, text=True).stdout:
        if time.perf_counter() - t0 > 5:
            break
    delays.append(time.perf_counter() - t0)
    time.sleep(0.5)
    x("key", "F9")                                                    # cancels the countdown
    time.sleep(1.5)
proc.terminate(); proc.wait()
print(f"F9 press to countdown mapped: {median_ms(delays):.0f} ms (xdotool's run and a poll of the window tree included)")
PY
rm -rf "$work"
