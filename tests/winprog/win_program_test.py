#!/usr/bin/env python3
"""The Windows program under Wine, installed by its installer, on a real X desktop.

Run inside scripts/with-test-env.sh (Xvfb 1920 x 1080, openbox, xcompmgr) by
scripts/win/test-program.sh, which builds the program against the stand-in service and passes:
  KV_WIN_SETUP    the installer
  KV_STANDIN_PORT the port the program was built to reach the stand-in on
Looks at the screen with ImageMagick's `import`, drives it with xdotool and reads QR codes with
zbarimg, as a person would see and use it. The scenes run in order and build on each other.
"""

import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.request

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
WINE = os.environ.get("KV_WINE", "/usr/lib/wine/wine64")
WINESERVER = os.environ.get("KV_WINESERVER", "/usr/lib/wine/wineserver64")
APP_ID = os.environ.get("KV_APP_ID", "example.kivomi.desktoppet")
SCREEN_W, SCREEN_H = 1920, 1080
PET_W, PET_H = 260, 300
EXE = "kivomi-desktop-pet.exe"
SHOTS = os.environ.get("KV_SHOTS")  # keep the screenshots here when set


def sh(*args, check=False, timeout=30, **kw):
    return subprocess.run(args, capture_output=True, text=True, check=check, timeout=timeout, **kw)


def xdo(*args):
    return sh("xdotool", *[str(a) for a in args]).stdout.strip()


def end_process(proc, name, grace=5):
    """SIGTERM, then SIGKILL after `grace` seconds; every wait bounded. False when it had to be
    killed (said on stderr)."""
    if proc.poll() is not None:
        return True
    proc.terminate()
    try:
        proc.wait(grace)
        return True
    except subprocess.TimeoutExpired:
        print(f"{name} (process {proc.pid}) did not end within {grace} s of SIGTERM; killed",
              file=sys.stderr)
        proc.kill()
        try:
            proc.wait(grace)
        except subprocess.TimeoutExpired:
            print(f"{name} (process {proc.pid}) still there after SIGKILL", file=sys.stderr)
        return False


def wait_for(ok, seconds, step=0.2):
    end = time.time() + seconds
    while time.time() < end:
        value = ok()
        if value:
            return value
        time.sleep(step)
    return ok()


class Shot:
    """The whole screen as RGB bytes."""

    def __init__(self, name):
        raw = subprocess.run(["import", "-window", "root", "-depth", "8", "ppm:-"],
                             capture_output=True, check=True, timeout=30).stdout
        # P6 header: magic, width, height, max value, each followed by white space.
        parts, pos = [], 0
        while len(parts) < 4:
            while raw[pos:pos + 1].isspace():
                pos += 1
            end = pos
            while not raw[end:end + 1].isspace():
                end += 1
            parts.append(raw[pos:end])
            pos = end
        self.w, self.h = int(parts[1]), int(parts[2])
        self.px = raw[pos + 1:]
        if SHOTS:
            os.makedirs(SHOTS, exist_ok=True)
            path = os.path.join(SHOTS, name + ".png")
            subprocess.run(["convert", "ppm:-", path], input=raw, check=True, timeout=30)

    def at(self, x, y):
        i = (y * self.w + x) * 3
        return tuple(self.px[i:i + 3])

    def count(self, box, pred):
        x0, y0, x1, y1 = box
        return sum(1 for y in range(max(0, y0), min(self.h, y1), 2)
                   for x in range(max(0, x0), min(self.w, x1), 2) if pred(self.at(x, y)))


def shiba_orange(rgb):
    r, g, b = rgb
    return r > 180 and 70 < g < 170 and b < 90


class Standin:
    def __init__(self, port):
        self.base = f"http://127.0.0.1:{port}"
        self.proc = subprocess.Popen([sys.executable, os.path.join(ROOT, "tools/standin/standin.py"),
                                      "--port", str(port)], stdout=subprocess.PIPE, text=True)
        line = self.proc.stdout.readline()
        if "listening" not in line:
            raise RuntimeError("the stand-in did not start: " + line)

    def call(self, path, body=None):
        data = None if body is None else json.dumps(body).encode()
        req = urllib.request.Request(self.base + "/_control/" + path, data=data,
                                     method="GET" if body is None else "POST")
        with urllib.request.urlopen(req, timeout=10) as r:
            return json.loads(r.read() or b"null")

    def stop(self):
        return end_process(self.proc, "the stand-in")


class Wine:
    """A throw-away Wine prefix for one user."""

    def __init__(self):
        self.dir = tempfile.mkdtemp(prefix="kv-winprog.")
        self.env = dict(os.environ, WINEPREFIX=os.path.join(self.dir, "prefix"), WINEDEBUG="-all",
                        WINEDLLOVERRIDES="winedbg.exe=d;mscoree=d;mshtml=d")
        os.makedirs(self.env["WINEPREFIX"])
        self.run("wineboot", "-i", timeout=180)
        users = os.path.join(self.env["WINEPREFIX"], "drive_c", "users")
        self.user = os.path.join(users, next(u for u in os.listdir(users) if u != "Public"))
        self.install_dir = os.path.join(self.user, "AppData", "Local", "Programs", "KivomiDesktopPet")

    def run(self, *args, timeout=120):
        return subprocess.run([WINE, *args], env=self.env, capture_output=True, text=True,
                              timeout=timeout)

    def setup(self, *args, timeout=300):
        """Runs an installer or uninstaller to its end. Its output goes nowhere: a program it
        starts would keep captured pipes open long after it ended."""
        return subprocess.run([WINE, *args], env=self.env, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL, timeout=timeout).returncode

    def start(self, *args):
        return subprocess.Popen([WINE, *args], env=self.env, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)

    def reg_query(self, key, value=None):
        args = ["reg", "query", key] + (["/v", value] if value else [])
        r = self.run(*args)
        return r.returncode == 0, r.stdout

    def program(self):
        folders = [f for f in os.listdir(self.install_dir) if f.startswith("app-")
                   and not f.endswith((".partial", ".previous"))] if os.path.isdir(self.install_dir) else []
        return os.path.join(self.install_dir, sorted(folders)[-1], EXE) if folders else None

    def pids(self):
        """Linux process ids of running copies of the program."""
        out = sh("pgrep", "-f", EXE).stdout.split()
        return [int(p) for p in out if int(p) != os.getpid()]

    def end_program(self):
        for pid in self.pids():
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        wait_for(lambda: not self.pids(), 10)

    def started_since(self, ms):
        """Whether the program drew its first frame after the wall-clock time `ms`."""
        for line in self.log_tail(400).splitlines():
            stamp, _, text = line.partition(" ")
            if text == "first frame" and stamp.isdigit() and int(stamp) >= ms:
                return True
        return False

    def log_tail(self, lines=12):
        path = os.path.join(self.user, "AppData", "Local", APP_ID, "logs", "pet.log")
        try:
            with open(path, encoding="utf-8", errors="replace") as f:
                return "\n".join(f.read().splitlines()[-lines:])
        except OSError:
            return "(no log)"

    def close(self):
        """Ends every process of this prefix; False when Wine did not end in time (said on
        stderr). The test desktop's clean-up ends whatever is left."""
        ended = True
        for args, limit in (([WINESERVER, "-k"], 20), ([WINESERVER, "-w"], 30)):
            try:
                subprocess.run(args, env=self.env, capture_output=True, timeout=limit)
            except subprocess.TimeoutExpired:
                print(f"{' '.join(args)} did not end within {limit} s", file=sys.stderr)
                ended = False
        shutil.rmtree(self.dir, ignore_errors=True)
        return ended


def pet_window():
    for wid in xdo("search", "--onlyvisible", "--name", "Kivomi 桌面宠物").split():
        g = geometry(wid)
        if g and g[2] == PET_W and g[3] == PET_H:
            return wid
    return None


def geometry(wid):
    """The window's place on the screen as the server has it (xdotool counts a manager's title
    bar twice)."""
    out = sh("xwininfo", "-id", str(wid)).stdout
    v = {}
    for line in out.splitlines():
        key, _, value = line.strip().partition(":")
        v[key] = value.strip()
    try:
        return (int(v["Absolute upper-left X"]), int(v["Absolute upper-left Y"]), int(v["Width"]),
                int(v["Height"]))
    except (KeyError, ValueError):
        return None


UNINSTALLER = "卸载|解除安装"  # the uninstaller's caption in Chinese


def window_named(name):
    ids = xdo("search", "--onlyvisible", "--name", name).split()
    return ids[0] if ids else None


def under_mouse():
    out = xdo("getmouselocation", "--shell")
    return dict(line.split("=", 1) for line in out.splitlines() if "=" in line).get("WINDOW")


class WindowsProgram(unittest.TestCase):
    wine = None
    standin = None
    background = None
    restarted_ms = 0

    @classmethod
    def setUpClass(cls):
        cls.standin = Standin(int(os.environ["KV_STANDIN_PORT"]))
        cls.wine = Wine()
        sh("xsetroot", "-solid", "#3a6ea5")
        time.sleep(0.5)
        cls.background = Shot("00-desktop")

    @classmethod
    def tearDownClass(cls):
        wine_ended = cls.wine.close()
        standin_ended = cls.standin.stop()
        # A process that hung fails the scenes, after everything else has been cleaned up.
        if not (wine_ended and standin_ended):
            raise RuntimeError("a process of the scenes did not end in time (see above)")

    def setup_exe(self):
        return os.environ["KV_WIN_SETUP"]

    # --- install and first start -------------------------------------------------------------

    def test_10_silent_install_starts_the_program(self):
        self.assertEqual(self.wine.setup(self.setup_exe(), "/S"), 0)
        exe = self.wine.program()
        self.assertIsNotNone(exe, "nothing installed")
        # Asked again while Wine is still busy with the program the installer started.
        key = rf"HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\{APP_ID}"
        found = wait_for(lambda: (lambda r: r[0] and "/S" in r[1])(
            self.wine.reg_query(key, "QuietUninstallString")), 30, step=1)
        self.assertTrue(found, self.wine.reg_query(key)[1])
        start_menu = os.path.join(self.wine.user, "AppData", "Roaming", "Microsoft", "Windows",
                                  "Start Menu", "Programs", "Kivomi 桌面宠物.lnk")
        self.assertTrue(os.path.exists(start_menu))
        self.assertTrue(wait_for(pet_window, 60), "the installed program did not show the pet")

    def test_20_pet_stands_at_the_bottom_right_with_the_desktop_around_it(self):
        wid = wait_for(pet_window, 20)
        self.assertIsNotNone(wid)
        # The bind window opens by itself on a first start; it is looked at later.
        wait_for(lambda: window_named("绑定桌面宠物"), 10)
        x, y, w, h = wait_for(lambda: (lambda g: g if g[1] == SCREEN_H - PET_H else None)(
            geometry(wid)), 20) or geometry(wid)
        self.assertEqual(y, SCREEN_H - PET_H, "not on the floor line")
        self.assertGreater(x, SCREEN_W - 2 * PET_W, "not at the right end")
        shot = Shot("20-pet")
        box = (x, y, x + w, y + h)
        self.assertGreater(shot.count(box, shiba_orange), 100, "no Shiba in the pet window")
        # Transparent: the window's top rows show the desktop as it was before the program ran.
        top = (x, y, x + w, y + 60)
        same = shot.count(top, lambda rgb: True) - WindowsProgram._differs(shot, self.background, top)
        self.assertGreater(same, 0.95 * shot.count(top, lambda rgb: True))

    @staticmethod
    def _differs(a, b, box):
        x0, y0, x1, y1 = box
        return sum(1 for yy in range(y0, y1, 2) for xx in range(x0, x1, 2) if a.at(xx, yy) != b.at(xx, yy))

    def test_30_pet_walks(self):
        wid = pet_window()
        x0 = geometry(wid)[0]
        # It chooses when to walk; a long rest (lying, sleeping) can take minutes.
        self.assertTrue(wait_for(lambda: geometry(wid)[0] != x0, 300, step=0.5),
                        "the pet never moved along the floor")

    def test_35_a_wine_window_in_front_and_clicks_beside_the_pet(self):
        # The pet climbs only windows whose visible frame the desktop compositor reports
        # (DWMWA_EXTENDED_FRAME_BOUNDS), and Wine 8 answers E_NOTIMPL to that question: under
        # Wine no window counts, so the pet stays on its floor line, which is checked here. The
        # climbing rules themselves are tested with a scripted Win32 desktop (kv_w32_tests).
        self.wine.start("notepad")
        note = wait_for(lambda: window_named("Notepad"), 60)
        self.assertIsNotNone(note, "Wine's notepad did not open")
        xdo("windowsize", "--sync", note, 800, 400)
        xdo("windowmove", "--sync", note, 500, 500)
        xdo("windowactivate", "--sync", note)
        wid = pet_window()
        time.sleep(4)
        Shot("35-front")
        self.assertEqual(geometry(wid)[1], SCREEN_H - PET_H, "the pet left its floor line")
        # Beside the pet, inside its window, the mouse reaches what is below: the desktop.
        px, py, pw, ph = geometry(wid)
        xdo("mousemove", px + 5, py + 5)
        time.sleep(1)
        self.assertNotEqual(under_mouse(), wid)
        self.wine.run("taskkill", "/im", "notepad.exe", "/f")

    # --- the bind window ------------------------------------------------------------------------

    def test_40_bind_window_shows_a_code_that_scans(self):
        bind = wait_for(lambda: window_named("绑定桌面宠物"), 20)
        if not bind:
            # Closed already: a tap on the pet opens it again.
            x, y, w, h = geometry(pet_window())
            xdo("mousemove", x + w // 2, y + h - 60)
            time.sleep(0.5)
            xdo("click", "1")
            bind = wait_for(lambda: window_named("绑定桌面宠物"), 20)
        self.assertIsNotNone(bind, "no bind window")
        xdo("windowactivate", "--sync", bind)
        time.sleep(2)
        gx, gy, gw, gh = geometry(bind)
        Shot("40-bind")
        crop = os.path.join(self.wine.dir, "bind.png")
        sh("import", "-window", "root", "-crop", f"{gw}x{gh}+{gx}+{gy}", crop, check=True)
        if SHOTS:
            shutil.copy(crop, os.path.join(SHOTS, "40-bind-window.png"))
        def decode(seconds):
            return wait_for(lambda: sh("zbarimg", "-q", "--raw", crop).stdout.strip() or
                            (sh("import", "-window", "root", "-crop", f"{gw}x{gh}+{gx}+{gy}", crop)
                             and None), seconds, step=1)
        decoded = decode(8)
        if not decoded:
            # The code ran out while the pet was being watched (its walk can take minutes): a
            # person presses the amber "刷新二维码".
            shot = Shot("40-expired")
            amber = [(x, y) for y in range(gy, gy + gh, 2) for x in range(gx, gx + gw, 2)
                     if (lambda r, g, b: r > 240 and 150 < g < 215 and b < 60)(*shot.at(x, y))]
            self.assertTrue(amber, "no QR code and no refresh button on the bind window")
            xdo("mousemove", sum(p[0] for p in amber) // len(amber),
                sum(p[1] for p in amber) // len(amber))
            time.sleep(0.3)
            xdo("click", "1")
            decoded = decode(20)
        self.assertTrue(decoded, "no QR code on the bind window")
        # The bind address the stand-in handed out for this computer.
        self.assertIn(self.standin.base.split("//")[1], decoded)

    def test_50_the_token_survives_a_restart(self):
        self.standin.call("scan", {"nickname": "小测"})
        self.standin.call("confirm", {})
        # The bind window shows its done state once its next poll has stored the token.
        self.assertTrue(wait_for(lambda: self._token_in_requests(), 30),
                        "the program never used the new token")
        self.wine.end_program()
        self.standin.call("requests/clear", {})
        WindowsProgram.restarted_ms = int(time.time() * 1000)
        self.wine.start(self.wine.program())
        self.assertTrue(wait_for(pet_window, 60), "no pet after the restart")
        self.assertTrue(wait_for(self._token_in_requests, 60),
                        "after the restart the program did not send the stored token")
        time.sleep(3)
        self.assertIsNone(window_named("绑定桌面宠物"), "bound, yet the bind window opened")
        Shot("50-bound")

    def test_55_a_screen_mode_change_brings_the_pet_onto_the_new_floor_line(self):
        wid = wait_for(pet_window, 30)
        self.assertIsNotNone(wid)
        self.assertTrue(wait_for(lambda: geometry(wid)[1] == SCREEN_H - PET_H, 30))
        # The running pet, as a person changes the resolution: start-up is over (it waits for
        # the account's pictures, which this stand-in names on hosts that never answer).
        self.assertTrue(wait_for(lambda: self.wine.started_since(self.restarted_ms), 60),
                        self.wine.log_tail())
        sh("xrandr", "--newmode", "kv1280", "74.25", "1280", "1390", "1430", "1650", "720", "725",
           "730", "750")
        sh("xrandr", "--addmode", "screen", "kv1280")
        # Changed as Windows' display settings change it: Wine tells its programs of a mode
        # change it made itself, not of one made behind its back with xrandr.
        change = self.wine.run(os.environ["KV_DISPLAY_MODE_EXE"], "1280", "720")
        self.assertEqual(change.returncode, 0, change.stdout)
        try:
            # The 30-second work-area refresh would be far too late for this wait.
            placed = wait_for(lambda: (lambda g: g[1] == 720 - PET_H and g[0] + g[2] // 2 <= 1280)(
                geometry(wid)), 8)
            Shot("55-small-screen")
            self.assertTrue(placed, f"pet at {geometry(wid)} on a 1280 x 720 screen; "
                                    f"its log ends: {self.wine.log_tail()}")
        finally:
            self.wine.run(os.environ["KV_DISPLAY_MODE_EXE"], "1920", "1080")
        self.assertTrue(wait_for(lambda: geometry(wid)[1] == SCREEN_H - PET_H, 8),
                        f"pet at {geometry(wid)} back on 1920 x 1080")

    def test_57_the_tray_menu_quits_the_program(self):
        # Wine shows tray icons in a window of its own when no tray host runs.
        tray = wait_for(lambda: window_named("Wine System Tray"), 20)
        self.assertIsNotNone(tray, "no tray window")
        tx, ty, tw, th = geometry(tray)
        shot = Shot("57-tray")
        # The pet's head: the icon's orange pixels.
        self.assertGreater(shot.count((tx, ty, tx + tw, ty + th), shiba_orange), 5, "no pet icon")
        mx, my = tx + min(tw, th) // 2, ty + th // 2
        xdo("mousemove", mx, my)
        time.sleep(0.3)
        before = set(xdo("search", "--onlyvisible", "--class", EXE).split())
        xdo("click", "3")

        def menu():
            for wid in set(xdo("search", "--onlyvisible", "--class", EXE).split()) - before:
                g = geometry(wid)
                if g and abs(g[0] - mx) < 40 and abs(g[1] - my) < 40 and 100 < g[3] < 600:
                    return g
            return None
        g = wait_for(menu, 10)
        Shot("57-tray-menu")
        self.assertIsNotNone(g, "no menu opened at the icon")
        # The last entry is "退出桌面宠物": pointed at as a hand would, until it lights up.
        ix, iy = g[0] + 40, g[1] + g[3] - 14
        xdo("mousemove", ix, iy - 30)
        time.sleep(0.3)
        xdo("mousemove", ix, iy)
        lit = wait_for(lambda: (lambda rgb: rgb[2] > 150 and rgb[0] < 120)(
            Shot("57-hover").at(g[0] + 20, iy)), 10, step=0.5)
        self.assertTrue(lit, "the quit entry never lit up under the mouse")
        xdo("click", "1")
        self.assertTrue(wait_for(lambda: not self.wine.pids(), 20), "the menu did not quit it")
        self.wine.start(self.wine.program())
        self.assertTrue(wait_for(pet_window, 60), "no pet after starting it again")

    def _token_in_requests(self):
        for req in self.standin.call("requests"):
            headers = {k.lower(): v for k, v in req.get("headers", [])}
            if len(headers.get("token", "")) == 64:
                return True
        return False

    # --- the installer's edge cases --------------------------------------------------------------

    def test_60_unattended_install_waits_for_the_running_program(self):
        self.assertTrue(self.wine.pids(), "the program should be running")
        setup = self.wine.start(self.setup_exe(), "/S")
        time.sleep(8)
        self.assertIsNone(setup.poll(), "the installer did not wait for the running program")
        # A second installer at the same time gives way at once.
        self.assertEqual(self.wine.setup(self.setup_exe(), "/S", timeout=60), 4)
        self.wine.end_program()
        self.assertEqual(setup.wait(120), 0)
        self.assertTrue(wait_for(lambda: self.wine.pids(), 30), "the installer did not start it again")
        self.assertTrue(wait_for(pet_window, 60))

    def test_70_a_stopped_or_refused_install_leaves_the_old_program(self):
        self.assertTrue(self.wine.pids())
        setup = self.wine.start(self.setup_exe(), "/S")
        time.sleep(3)
        for pid in [int(p) for p in sh("pgrep", "-f", "KivomiDesktopPet-Setup").stdout.split()]:
            os.kill(pid, signal.SIGKILL)
        setup.wait(30)
        self.wine.end_program()
        # Left behind as if stopped while unpacking.
        os.makedirs(os.path.join(self.wine.install_dir, "app-0.0.1.partial"), exist_ok=True)
        self.wine.start(self.wine.program())
        self.assertTrue(wait_for(pet_window, 60), "the old program did not start")
        self.wine.end_program()
        # A folder the installer may not write to: it says so and changes nothing. Immutable
        # rather than read-only, which would not stop a test run as root.
        sh("chattr", "+i", self.wine.install_dir, check=True)
        try:
            code = self.wine.setup(self.setup_exe(), "/S", timeout=120)
        finally:
            sh("chattr", "-i", self.wine.install_dir)
        self.assertEqual(code, 2)
        self.wine.start(self.wine.program())
        self.assertTrue(wait_for(pet_window, 60), "the old program did not start after a refusal")

    def _uninstall_silently(self):
        """The registered quiet-uninstall command, as package managers run it; then the files
        removed by the uninstaller's copy of itself, which goes on after this call returned."""
        key = rf"HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\{APP_ID}"
        ok, out = self.wine.reg_query(key, "QuietUninstallString")
        self.assertTrue(ok, out)
        self.assertIn('uninstall.exe" /S', out)
        uninstaller = os.path.join(self.wine.install_dir, "uninstall.exe")
        self.assertEqual(self.wine.setup(uninstaller, "/S", timeout=120), 0)
        self.assertTrue(wait_for(lambda: not os.path.exists(self.wine.install_dir), 90),
                        os.listdir(self.wine.install_dir) if os.path.exists(self.wine.install_dir) else "")

    def test_80_silent_uninstall_with_the_pet_running_ends_it_and_leaves_nothing(self):
        self.wine.end_program()
        self.wine.run("reg", "add", r"HKCU\Software\Microsoft\Windows\CurrentVersion\Run", "/v", APP_ID,
                      "/d", f'"{self.wine.program()}"', "/f")
        pet = self.wine.start(self.wine.program())
        self.assertTrue(wait_for(pet_window, 60), "the program did not start")
        self._uninstall_silently()
        # Asked to quit, it ended by itself, with exit code 0 (ended by force it would be 1).
        try:
            code = pet.wait(30)
        except subprocess.TimeoutExpired:
            code = None
        self.assertEqual(code, 0, "the program did not end cleanly on the uninstaller's request")
        self.assertFalse(self.wine.pids(), "the program still runs")
        for key, value in [(r"HKCU\Software\Microsoft\Windows\CurrentVersion\Run", APP_ID),
                           (rf"HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\{APP_ID}", None)]:
            self.assertFalse(self.wine.reg_query(key, value)[0], key)
        for folder in [("AppData", "Roaming", APP_ID), ("AppData", "Local", APP_ID),
                       ("AppData", "Roaming", "Microsoft", "Windows", "Start Menu", "Programs",
                        "Kivomi 桌面宠物.lnk")]:
            self.assertFalse(os.path.exists(os.path.join(self.wine.user, *folder)), folder)

    def test_82_uninstall_by_hand_with_the_pet_running_ends_it_too(self):
        self.assertEqual(self.wine.setup(self.setup_exe(), "/S"), 0)
        self.assertTrue(wait_for(lambda: self.wine.pids(), 30), "the installer did not start it")
        self.assertTrue(wait_for(pet_window, 60))
        uninstaller = os.path.join(self.wine.install_dir, "uninstall.exe")
        run = self.wine.start(uninstaller)
        try:
            window = wait_for(lambda: window_named(UNINSTALLER), 30)
            self.assertTrue(window, "no uninstaller window")
            xdo("windowactivate", "--sync", window)
            xdo("key", "--window", window, "Return")  # 卸载 on the confirm page
            self.assertTrue(wait_for(lambda: not self.wine.pids(), 30), "the program still runs")

            def closed():  # the progress page's button takes Return once the removal is done
                window = window_named(UNINSTALLER)
                if window:
                    xdo("key", "--window", window, "Return")
                return window is None
            # The uninstaller runs on as its own copy in a temporary folder: its window counts.
            self.assertTrue(wait_for(closed, 60, step=2), "the uninstaller did not finish")
        finally:
            if run.poll() is None:
                run.kill()
        self.assertFalse(self.wine.pids(), "the program still runs")
        self.assertTrue(wait_for(lambda: not os.path.exists(self.wine.install_dir), 90),
                        os.listdir(self.wine.install_dir) if os.path.exists(self.wine.install_dir) else "")

    def test_85_a_program_that_does_not_answer_is_ended_by_force(self):
        self.assertEqual(self.wine.setup(self.setup_exe(), "/S"), 0)
        self.assertTrue(wait_for(lambda: self.wine.pids(), 30), "the installer did not start it")
        self.assertTrue(wait_for(pet_window, 60))
        # Hung: it hears nothing until it is ended.
        stopped = self.wine.pids()
        for pid in stopped:
            os.kill(pid, signal.SIGSTOP)
        try:
            self._uninstall_silently()
            self.assertTrue(wait_for(lambda: not self.wine.pids(), 10), "the hung program still runs")
        finally:
            for pid in stopped:
                try:
                    os.kill(pid, signal.SIGCONT)
                except ProcessLookupError:
                    pass


if __name__ == "__main__":
    unittest.main(verbosity=2)
