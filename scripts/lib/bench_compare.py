#!/usr/bin/env python3
"""The pet's four figures beside their yardsticks, measured in one run on one desktop.

Run by scripts/bench-compare.sh inside scripts/with-test-env.sh. Each round runs every program
once, in turn, so all of them see the same load on this shared machine; the figures are the
medians of the rounds.

  memory       resident memory (anonymous / file-backed) of the unbound pet with its bind
               window open, of the bound pet with a notice bubble and with the card open, and
               of the walking pet, against a minimal Qt window showing one line of Chinese text
               in regular and bold with a colour emoji (and a plain Qt window, for reading)
  first frame  launch to the pet's first drawn frame, against launch to a plain Qt window's
               first paint
  resting      CPU of the resting pet with everything it makes the desktop do (X server, window
               manager, compositor), against a plain xcb sprite that watches the pointer
  walking      the same for the pet walking non-stop, against a naive Qt walker

    bench_compare.py ROOT AFTER_BUILD [BEFORE_BUILD] SECONDS ROUNDS
"""

import os
import re
import runpy
import statistics
import subprocess
import sys
import time
import types

ROOT, AFTER = sys.argv[1], sys.argv[2]
BEFORE = sys.argv[3] or None
SECS, ROUNDS = float(sys.argv[4]), int(sys.argv[5])

# The demo's own ways of finding, reading and clicking the pet on the desktop.
shots = types.SimpleNamespace(**runpy.run_path(os.path.join(ROOT, "scripts", "demo-shots.py")))

DATA = os.path.join(os.environ["XDG_DATA_HOME"], "example.kivomi.desktoppet")
MARK = os.environ.get("KV_TEST_ENV_MARK", "")


def prefs(line):
    os.makedirs(DATA, exist_ok=True)
    with open(os.path.join(DATA, "prefs.ini"), "w") as f:
        f.write("[General]\n" + line + "\n")


def desktop_pids():
    """The X server, window manager and compositor of this desktop."""
    out = []
    x = subprocess.run(["pgrep", "-n", "-f", "Xvfb " + os.environ["DISPLAY"]],
                       capture_output=True, text=True).stdout.split()
    out += x
    for name in ("openbox", "xcompmgr"):
        for pid in subprocess.run(["pgrep", "-x", name], capture_output=True, text=True).stdout.split():
            try:
                with open(f"/proc/{pid}/environ", "rb") as f:
                    if MARK and ("KV_TEST_ENV_MARK=" + MARK).encode() in f.read():
                        out.append(pid)
            except OSError:
                pass
    return out


def cpu_ns(pid):
    """Nanoseconds on a CPU of every thread of the process so far: the clock ticks of
    /proc/PID/stat come in 10 ms steps, too coarse for a program at rest."""
    total = 0
    try:
        tasks = os.listdir(f"/proc/{pid}/task")
    except OSError:
        return 0
    for t in tasks:
        try:
            with open(f"/proc/{pid}/task/{t}/schedstat") as f:
                total += int(f.read().split()[0])
        except (OSError, IndexError, ValueError):
            pass
    return total


def memory(pid):
    """Resident, anonymous and file-backed memory in MB."""
    vals = {}
    with open(f"/proc/{pid}/smaps_rollup") as f:
        for line in f:
            m = re.match(r"(\w+):\s+(\d+) kB", line)
            if m:
                vals[m.group(1)] = int(m.group(2)) / 1024
    anon = vals.get("Anonymous", 0)
    return vals.get("Rss", 0), anon, vals.get("Rss", 0) - anon


def cpu(pid, seconds):
    """CPU of the program and of the desktop it keeps busy, in % of one core."""
    others = desktop_pids()
    p0, d0 = cpu_ns(pid), sum(cpu_ns(o) for o in others)
    time.sleep(seconds)
    p1, d1 = cpu_ns(pid), sum(cpu_ns(o) for o in others)
    own = (p1 - p0) * 100 / 1e9 / seconds
    return own, own + (d1 - d0) * 100 / 1e9 / seconds


def start(args, env=None):
    return subprocess.Popen(args, env=dict(os.environ, **(env or {})),
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def running(args, seconds_up=3, env=None):
    proc = start(args, env)
    time.sleep(seconds_up)
    return proc


def stop(proc):
    shots.stop(proc)


def first_frame_ms(program):
    log = os.path.join(DATA, "logs", "pet.log")
    try:
        os.remove(log)
    except OSError:
        pass
    t0 = time.time() * 1000
    proc = start([program])
    at = None
    end = time.monotonic() + 10
    while time.monotonic() < end and at is None:
        try:
            with open(log) as f:
                for line in f:
                    if "first frame" in line:
                        at = int(line[:13])
                        break
        except OSError:
            pass
        time.sleep(0.02)
    stop(proc)
    return None if at is None else at - t0


def first_paint_ms(program):
    t0 = time.time() * 1000
    out = subprocess.run([program, "--first-paint"], capture_output=True, text=True, timeout=20).stdout
    m = re.search(r"first paint (\d+)", out)
    return int(m.group(1)) - t0 if m else None


def bound_scenes(program, origin, into):
    """The bound pet with a notice bubble, then with its card open: memory of each."""
    shots.control(origin, "notice", {"category": "activity", "text": "小林 邀请你周六去玩飞盘"})
    proc = start([program], {"KV_STANDIN_ORIGIN": origin})
    try:
        pet = shots.wait_for(lambda: shots.find_window(shots.PET_TITLE, shots.PET_SIZE), 30)
        if not pet:
            raise shots.Failed("no pet window")
        shots.run("xdotool", "mousemove", "5", "5")
        time.sleep(0.2)
        root_window = shots.under_mouse()
        bubble_area = (0, 0, shots.PET_SIZE[0], shots.BOX_TOP)
        if not shots.wait_for(lambda: (r := shots.rect(pet)) and
                              shots.Picture(r).count(shots.WHITE, 4, bubble_area) > 3000, 40, 0.3):
            raise shots.Failed("no notice bubble")
        time.sleep(2)
        into["bound, bubble"] = memory(proc.pid)
        opened = False
        for _ in range(3):
            white = shots.Picture(shots.rect(pet)).box(shots.WHITE, 4, bubble_area)
            if white and shots.click_in(pet, ((white[0] + white[2]) // 2, (white[1] + white[3]) // 2),
                                        root_window):
                opened = shots.wait_for(lambda: (r := shots.rect(pet)) and
                                        shots.Picture(r).count(shots.AMBER, 4) > 200, 6, 0.3)
            if opened:
                break
        if not opened:
            raise shots.Failed("the card did not open")
        time.sleep(2)
        into["bound, card open"] = memory(proc.pid)
    finally:
        stop(proc)


def median(values):
    values = [v for v in values if v is not None]
    return statistics.median(values) if values else None


def main():
    sides = [("after", AFTER)] + ([("before", BEFORE)] if BEFORE else [])
    ref = lambda name: os.path.join(AFTER, "bin", name)
    results = {}  # (figure, side) -> list

    def add(figure, side, value):
        results.setdefault((figure, side), []).append(value)

    origin = None
    standin = subprocess.Popen(["python3", os.path.join(ROOT, "tools/standin/standin.py"), "--port", "0",
                                "--pictures-here"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    for _ in range(50):
        m = re.search(r"http://127\.0\.0\.1:\d+", standin.stdout.readline())
        if m:
            origin = m.group(0)
            break

    try:
        for r in range(1, ROUNDS + 1):
            print(f"round {r} of {ROUNDS}", flush=True)
            # Yardsticks.
            prefs("kv-desktop-roam=0")
            p = running([ref("kv_reference_text")])
            add("memory plain Qt", "ref", memory(p.pid))
            stop(p)
            p = running([ref("kv_reference_text"), "--text"])
            add("memory Qt + Chinese text", "ref", memory(p.pid))
            stop(p)
            p = running([ref("kv_reference_idle")])
            add("resting CPU", "ref", cpu(p.pid, SECS))
            stop(p)
            p = running([ref("kv_reference_window")])
            add("walking CPU", "ref", cpu(p.pid, SECS))
            stop(p)
            add("first frame", "ref", first_paint_ms(ref("kv_reference_text")))
            for side, build in sides:
                bin_ = lambda name: os.path.join(build, "bin", name)
                prefs("kv-desktop-roam=0")
                p = running([bin_("kivomi-desktop-pet")], 4)  # the bind window opens after 1.2 s
                add("resting CPU", side, cpu(p.pid, SECS))
                add("memory unbound, bind window", side, memory(p.pid))
                stop(p)
                prefs("kv-desktop-roam=1")
                p = running([bin_("kv_pet_walker")], 4)
                add("walking CPU", side, cpu(p.pid, SECS))
                add("memory walking", side, memory(p.pid))
                stop(p)
                prefs("kv-desktop-roam=0")
                add("first frame", side, first_frame_ms(bin_("kivomi-desktop-pet")))
        # Bound last: the token stays in this desktop's keyring for every later start.
        if origin:
            subprocess.run([os.path.join(ROOT, "scripts/standin-bind.sh"), AFTER, origin],
                           capture_output=True, timeout=60)
            for r in range(1, ROUNDS + 1):
                print(f"bound round {r} of {ROUNDS}", flush=True)
                for side, build in sides:
                    got = {}
                    try:
                        bound_scenes(os.path.join(build, "bin", "kivomi-desktop-pet-standin"), origin, got)
                    except shots.Failed as e:
                        print(f"  {side}: bound scenes failed: {e}", flush=True)
                    for k, v in got.items():
                        add("memory " + k, side, v)
    finally:
        standin.terminate()

    def mem(key):
        vals = results.get(key)
        if not vals:
            return None
        return tuple(median([v[i] for v in vals]) for i in range(3))

    def show_mem(v):
        return f"{v[0]:.1f} MB ({v[1]:.1f} / {v[2]:.1f})" if v else "-"

    print()
    print("figure | " + " | ".join(s for s, _ in sides) + " | yardstick | ratio | goal")
    ref_text = mem(("memory Qt + Chinese text", "ref"))
    print(f"yardsticks: plain Qt {show_mem(mem(('memory plain Qt', 'ref')))}, "
          f"Qt + Chinese text {show_mem(ref_text)}  (resident, anonymous / file-backed)")
    for figure in ("memory unbound, bind window", "memory bound, bubble", "memory bound, card open",
                   "memory walking"):
        vals = [mem((figure, s)) for s, _ in sides]
        ratio = f"{vals[0][0] / ref_text[0]:.2f}x" if vals[0] and ref_text else "-"
        print(f"{figure} | " + " | ".join(show_mem(v) for v in vals) +
              f" | {ref_text[0]:.1f} MB | {ratio} | <= 1.3x")
    for figure, unit, pick, goal in (("first frame", "ms", None, "<= 1.5x"),
                                     ("resting CPU", "%", 1, "<= 1.0x"),
                                     ("walking CPU", "%", 1, "<= 0.35x")):
        def val(side):
            vs = results.get((figure, side), [])
            return median([v if pick is None else v[pick] for v in vs])

        def own(side):
            vs = results.get((figure, side), [])
            return median([v[0] for v in vs]) if pick is not None and vs else None

        rv = val("ref")
        cells = []
        for s, _ in sides:
            v = val(s)
            o = own(s)
            cells.append("-" if v is None else (f"{v:.2f} {unit}" + (f" (own {o:.2f})" if o is not None else "")))
        ratio = f"{val('after') / rv:.2f}x" if rv and val("after") is not None else "-"
        rcell = "-" if rv is None else f"{rv:.2f} {unit}"
        print(f"{figure} | " + " | ".join(cells) + f" | {rcell} | {ratio} | {goal}")
    print("\nall samples:")
    for (figure, side), vs in sorted(results.items()):
        print(f"  {figure} [{side}]: {vs}")


main()
