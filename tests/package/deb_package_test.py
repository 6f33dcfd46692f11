#!/usr/bin/env python3
"""The Linux package on this machine, as a user meets it (run by CTest inside
scripts/with-test-env.sh): made with cpack from the build in KV_BUILD_DIR, checked with lintian,
installed with `apt-get install ./….deb`, started from its menu entry's Exec under the test X
server, upgraded over an older package while it runs (it restarts itself into the new program),
removed while it runs (it ends, nothing of it stays in /usr, the user's data does) and purged.
"""

import fcntl
import os
import shlex
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import unittest

BUILD = os.environ["KV_BUILD_DIR"]
APP_ID = os.environ["KV_APP_ID"]
VERSION = os.environ["KV_VERSION"]
PACKAGE = "kivomi-desktop-pet"
PROGRAM = "/usr/bin/kivomi-desktop-pet"
OLDER = "0.0.1"
ICON_SIZES = [16, 22, 24, 32, 48, 64, 128, 256]
PET_W, PET_H = 260, 300
SUDO = [] if os.geteuid() == 0 else ["sudo", "-n"]
# One package test at a time on this machine (several checkouts may run their suites), and a
# mark that the installed package is this test's, not the user's own.
LOCK = "/tmp/kivomi-package-test.lock"
OURS = "/var/tmp/kivomi-package-test.installed"


def sh(*args, timeout=120, check=True, **kw):
    r = subprocess.run(args, capture_output=True, text=True, timeout=timeout, **kw)
    if check and r.returncode != 0:
        raise AssertionError(f"{' '.join(args)} exited {r.returncode}:\n{r.stdout}\n{r.stderr}")
    return r


def apt_get(*args, timeout=600, cwd=None):
    return sh(*SUDO, "env", "DEBIAN_FRONTEND=noninteractive", "apt-get", "-y", "-q",
              "-o", "DPkg::Lock::Timeout=300", *args, timeout=timeout, cwd=cwd)


def installed_version():
    r = sh("dpkg-query", "-W", "-f=${Status} ${Version}", PACKAGE, check=False)
    parts = r.stdout.split()
    return parts[-1] if r.returncode == 0 and "installed" in parts[:3] and len(parts) == 4 else None


def copies():
    """Process ids of running copies of the installed program, with what their /proc exe says."""
    found = {}
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            exe = os.readlink(f"/proc/{pid}/exe")
        except OSError:
            continue
        if exe in (PROGRAM, PROGRAM + " (deleted)"):
            found[int(pid)] = exe
    return found


def wait_for(ok, seconds, step=0.2):
    end = time.time() + seconds
    while time.time() < end:
        value = ok()
        if value:
            return value
        time.sleep(step)
    return ok()


def pet_window():
    out = sh("xdotool", "search", "--onlyvisible", "--name", "Kivomi 桌面宠物", check=False).stdout
    for wid in out.split():
        g = geometry(wid)
        if g and g[2:] == (PET_W, PET_H):
            return g
    return None


def pet_on_floor():
    """The pet's window once it stands on the bottom of the screen (it first maps at 0, 0)."""
    g = pet_window()
    return g if g and g[1] == 1080 - PET_H else None


def geometry(wid):
    v = {}
    for line in sh("xwininfo", "-id", wid, check=False).stdout.splitlines():
        key, _, value = line.strip().partition(":")
        v[key] = value.strip()
    try:
        return (int(v["Absolute upper-left X"]), int(v["Absolute upper-left Y"]), int(v["Width"]),
                int(v["Height"]))
    except (KeyError, ValueError):
        return None


def screen_box(box):
    """Pixels of the screen inside box (x, y, w, h) as RGB tuples, row by row."""
    x, y, w, h = box
    raw = subprocess.run(["import", "-window", "root", "-crop", f"{w}x{h}+{x}+{y}", "-depth", "8",
                          "rgb:-"], capture_output=True, check=True, timeout=30).stdout
    return [tuple(raw[i:i + 3]) for i in range(0, len(raw) - 2, 3)]


BOTTOM_RIGHT = (1920 - 2 * PET_W, 1080 - PET_H, 2 * PET_W, PET_H)


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    return struct.unpack(">II", head[16:24])


class LinuxPackage(unittest.TestCase):
    work = None
    new_deb = old_deb = None
    program = None  # the copy started from the menu entry

    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="kv-deb.")
        if installed_version():
            sh(*SUDO, "dpkg", "--purge", PACKAGE)  # left by an earlier run that was stopped
        with open(OURS, "w") as f:
            f.write(f"{os.getpid()}\n")
        for version, attr in ((VERSION, "new_deb"), (OLDER, "old_deb")):
            out = os.path.join(cls.work, version)
            sh("cpack", "-G", "DEB", "-B", out, "-D", f"CPACK_PACKAGE_VERSION={version}",
               cwd=BUILD, timeout=300)
            setattr(cls, attr, os.path.join(out, f"{PACKAGE}_{version}_amd64.deb"))
        # The desktop where the pet will stand, before it does.
        cls.desktop = screen_box(BOTTOM_RIGHT)

    @classmethod
    def tearDownClass(cls):
        for pid in copies():
            try:
                os.kill(pid, 9)
            except ProcessLookupError:
                pass
        if installed_version():
            sh(*SUDO, "dpkg", "--purge", PACKAGE, check=False)
        if not installed_version() and os.path.exists(OURS):
            os.unlink(OURS)
        shutil.rmtree(cls.work, ignore_errors=True)

    def test_10_contents_metadata_and_lintian(self):
        tree = os.path.join(self.work, "tree")
        sh("dpkg-deb", "-x", self.new_deb, tree)
        share = os.path.join(tree, "usr", "share")
        program = os.path.join(tree, PROGRAM.lstrip("/"))
        self.assertTrue(os.access(program, os.X_OK))
        self.assertNotIn("with debug_info", sh("file", "-L", program).stdout, "not stripped")
        desktop = os.path.join(share, "applications", f"{APP_ID}.desktop")
        metainfo = os.path.join(share, "metainfo", f"{APP_ID}.metainfo.xml")
        for size in ICON_SIZES:
            icon = os.path.join(share, "icons", "hicolor", f"{size}x{size}", "apps", f"{APP_ID}.png")
            self.assertEqual(png_size(icon), (size, size), icon)
        sh("desktop-file-validate", desktop)
        sh("appstreamcli", "validate", "--no-net", metainfo)

        fields = sh("dpkg-deb", "-f", self.new_deb, "Package", "Version", "Depends").stdout
        self.assertIn(f"Version: {VERSION}", fields)
        # Computed from the binary (dpkg-shlibdeps), beside the platform plugin it loads.
        for dep in ("libc6", "libqt6widgets6", "libqt6network6", "libsodium23", "qt6-qpa-plugins"):
            self.assertIn(dep, fields)

        lint = sh("lintian", "--allow-root", "--fail-on", "error", self.new_deb, check=False,
                  timeout=600)
        print("lintian:", lint.stdout.strip() or "no findings", file=sys.stderr)
        self.assertEqual(lint.returncode, 0, lint.stdout + lint.stderr)
        self.assertNotIn("E: ", lint.stdout)

    def test_20_installed_program_starts_from_its_menu_entry(self):
        self.install(self.old_deb)
        self.assertEqual(installed_version(), OLDER)
        entry = f"/usr/share/applications/{APP_ID}.desktop"
        with open(entry, encoding="utf-8") as f:
            exec_line = next(l for l in f.read().splitlines() if l.startswith("Exec="))
        argv = [a for a in shlex.split(exec_line[len("Exec="):]) if not a.startswith("%")]
        self.assertEqual(shutil.which(argv[0]), PROGRAM)
        LinuxPackage.program = subprocess.Popen(argv, stdout=subprocess.DEVNULL,
                                                stderr=subprocess.DEVNULL)
        box = wait_for(pet_on_floor, 30)
        self.assertIsNotNone(box, f"the installed program showed no pet on the floor: {pet_window()}")
        self.assertEqual(list(copies()), [self.program.pid])
        x0, y0, w0, h0 = BOTTOM_RIGHT
        self.assertTrue(x0 <= box[0] and box[0] + box[2] <= x0 + w0 and box[1] == y0, box)
        time.sleep(1)
        now = screen_box(BOTTOM_RIGHT)
        inside = [i for i in range(len(now))
                  if box[0] <= x0 + i % w0 < box[0] + box[2]]
        changed = sum(1 for i in inside if max(abs(a - b) for a, b in zip(now[i], self.desktop[i])) > 30)
        orange = sum(1 for i in inside if (lambda r, g, b: r > 180 and 70 < g < 170 and b < 90)(*now[i]))
        self.assertGreater(orange, 300, "no Shiba where the pet window is")
        # Transparent: most of the window still shows the desktop that was there.
        self.assertLess(changed, 0.5 * len(inside), "the window hides the desktop around the pet")

    def install(self, deb):
        # As a user types it: a path starting with ./, so apt takes it for a file.
        apt_get("install", "./" + os.path.relpath(deb, self.work), cwd=self.work)

    def test_30_upgrade_while_it_runs_restarts_it_into_the_new_program(self):
        old = self.program.pid
        self.install(self.new_deb)
        self.assertEqual(installed_version(), VERSION)
        # The old copy ends by itself and the new program takes its place.
        running = wait_for(lambda: (lambda c: c if c and old not in c else None)(copies()), 30)
        self.assertTrue(running, f"still the old copy: {copies()}")
        self.assertEqual(list(running.values()), [PROGRAM], "one copy, of the new program")
        self.assertEqual(self.program.wait(10), 0, "the old copy did not end cleanly")
        self.assertIsNotNone(wait_for(pet_on_floor, 30), "no pet after the upgrade")

    def test_40_removal_while_it_runs_ends_it_and_keeps_the_users_data(self):
        self.assertTrue(copies(), "the program should be running")
        files = [p for p in sh("dpkg", "-L", PACKAGE).stdout.splitlines()
                 if p.startswith("/usr/") and os.path.isfile(p)]
        self.assertIn(PROGRAM, files)
        apt_get("remove", PACKAGE)
        self.assertIsNone(installed_version())
        self.assertTrue(wait_for(lambda: not copies(), 10), f"it still runs: {copies()}")
        self.assertFalse([p for p in files if os.path.lexists(p)], "left in /usr")
        # The program ended as from its tray's quit: its log says so, and stays with the user.
        log = os.path.join(os.environ["XDG_DATA_HOME"], APP_ID, "logs", "pet.log")
        with open(log, encoding="utf-8", errors="replace") as f:
            self.assertIn("ended by signal 15", f.read())
        # Without configuration files the removal left nothing for apt to name; dpkg still purges.
        sh(*SUDO, "dpkg", "--purge", PACKAGE)
        self.assertTrue(os.path.exists(log), "purging removed the user's data")
        self.assertEqual(sh("dpkg-query", "-W", PACKAGE, check=False).stdout.strip(), "")


def can_install():
    if os.geteuid() == 0:
        return True
    return subprocess.run(["sudo", "-n", "true"], capture_output=True).returncode == 0


if __name__ == "__main__":
    if not can_install():
        print("linux_package_test: skipped, installing a package needs root or sudo without a password")
        sys.exit(77)
    lock = open(LOCK, "a")
    end = time.time() + 600
    while True:
        try:
            fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
            break
        except BlockingIOError:
            if time.time() > end:
                print("linux_package_test: another package test held the machine for 10 minutes")
                sys.exit(1)
            time.sleep(2)
    if installed_version() and not os.path.exists(OURS):
        print(f"linux_package_test: skipped, {PACKAGE} {installed_version()} is installed on this "
              "machine and is not this test's to replace")
        sys.exit(77)
    os.chdir(tempfile.gettempdir())
    unittest.main(verbosity=2)
