#!/usr/bin/env python3
"""Shows the stand-in demo on the virtual desktop as a person would and keeps pictures of it.

Run by scripts/run.sh inside scripts/with-test-env.sh: starts the stand-in program against the
stand-in at ORIGIN, binds it through the phone page's own interface (the bind code scanned and
confirmed), queues a notice, opens the notice card with a click on the bubble, opens the menu
with a right click on the pet, and saves the bind window, the bound pet with its bubble, the open
card and the menu into SHOTS. Then the pet runs on for SECONDS (until interrupted when not
given).

    demo-shots.py ORIGIN PROGRAM SHOTS [SECONDS]

Python 3 standard library, xdotool, xwininfo and ImageMagick's import.
"""

import json
import os
import signal
import subprocess
import sys
import time
import urllib.request

PET_TITLE = "Kivomi 桌面宠物"
BIND_TITLE = "绑定桌面宠物"
PET_SIZE = (260, 300)
BOX_TOP = 176 - 8  # above this line of the pet window only the bubble and the card are drawn

WHITE = (255, 255, 255)
AMBER = (0xFF, 0xB8, 0x00)
DONE_GREEN = (0x2F, 0xA8, 0x66)
DOG_FUR = (104, 84, 196)
MENU_ITEM = (0xF7, 0xF6, 0xF2)


class Failed(Exception):
    pass


def control(origin, what, body=None):
    """One call to the stand-in's control interface, as the phone page makes it."""
    data = None if body is None else json.dumps(body).encode()
    req = urllib.request.Request(origin + "/_control/" + what, data=data,
                                 headers={"Content-Type": "application/json"})
    with urllib.request.urlopen(req, timeout=10) as reply:
        return json.loads(reply.read().decode())


def run(*args):
    try:
        return subprocess.run(args, capture_output=True, text=True, timeout=15).stdout.strip()
    except subprocess.TimeoutExpired:
        return ""


def wait_for(ok, seconds, step=0.1):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        value = ok()
        if value:
            return value
        time.sleep(step)
    return ok()


def rect(window):
    """The window's area on screen as (x, y, w, h); None when it is gone."""
    values = {}
    for line in run("xwininfo", "-id", window).splitlines():
        key, _, value = line.strip().partition(":")
        values[key] = value.strip()
    try:
        return (int(values["Absolute upper-left X"]), int(values["Absolute upper-left Y"]),
                int(values["Width"]), int(values["Height"]))
    except (KeyError, ValueError):
        return None


def find_window(title, size=None):
    for window in run("xdotool", "search", "--onlyvisible", "--name", title).split():
        r = rect(window)
        if r and (size is None or r[2:] == size):
            return window
    return None


class Picture:
    """What the screen shows in an area: RGB pixels from ImageMagick's import."""

    def __init__(self, area):
        x, y, w, h = area
        self.w, self.h = w, h
        self.data = subprocess.run(
            ["import", "-silent", "-window", "root", "-crop", f"{w}x{h}+{x}+{y}", "+repage",
             "-depth", "8", "rgb:-"], capture_output=True, timeout=20).stdout

    def pixels(self, area=None):
        x0, y0, x1, y1 = area or (0, 0, self.w, self.h)
        for y in range(max(0, y0), min(self.h, y1)):
            row = y * self.w * 3
            for x in range(max(0, x0), min(self.w, x1)):
                i = row + x * 3
                if i + 2 < len(self.data):
                    yield x, y, self.data[i], self.data[i + 1], self.data[i + 2]

    def count(self, colour, tol, area=None):
        return sum(1 for _, _, r, g, b in self.pixels(area) if near((r, g, b), colour, tol))

    def box(self, colour, tol, area=None):
        """The bounding box (x0, y0, x1, y1) of the colour's pixels, or None."""
        xs, ys = [], []
        for x, y, r, g, b in self.pixels(area):
            if near((r, g, b), colour, tol):
                xs.append(x)
                ys.append(y)
        return (min(xs), min(ys), max(xs) + 1, max(ys) + 1) if xs else None

    def dark(self):
        return sum(1 for _, _, r, g, b in self.pixels() if (r * 299 + g * 587 + b * 114) // 1000 < 90)


def near(p, c, tol):
    return all(abs(a - b) <= tol for a, b in zip(p, c))


def save(area, path, margin=0):
    x, y, w, h = area
    x0, y0 = max(0, x - margin), max(0, y - margin)
    x1, y1 = x + w + margin, y + h + margin
    subprocess.run(["import", "-silent", "-window", "root", "-crop", f"{x1 - x0}x{y1 - y0}+{x0}+{y0}",
                    "+repage", path], check=True, timeout=20)
    return path


def under_mouse():
    out = run("xdotool", "getmouselocation", "--shell")
    return next((line.split("=", 1)[1] for line in out.splitlines() if line.startswith("WINDOW=")), "")


def click_in(window, at, root_window, button="1"):
    """Clicks at a point of a window once the mouse is let in there (the pet window takes the
    mouse only over the pet, its bubble and its card) and the window stood still meanwhile."""
    for _ in range(8):
        before = rect(window)
        if not before:
            return False
        run("xdotool", "mousemove", str(before[0] + at[0]), str(before[1] + at[1]))
        inside = wait_for(lambda: under_mouse() != root_window, 2)
        if inside and rect(window) == before:
            run("xdotool", "click", button)
            time.sleep(0.1)
            run("xdotool", "mousemove", "5", "5")
            return True
    return False


def show(origin, program, shots):
    pet_proc = subprocess.Popen([program], env=dict(os.environ, KV_STANDIN_ORIGIN=origin))
    pictures = []
    try:
        pet = wait_for(lambda: find_window(PET_TITLE, PET_SIZE), 30)
        if not pet:
            raise Failed("no pet window showed")
        run("xdotool", "mousemove", "5", "5")
        time.sleep(0.1)
        root_window = under_mouse()

        # The bind window opens by itself on a first start, with a code from the stand-in.
        bind = wait_for(lambda: find_window(BIND_TITLE), 30)
        code = wait_for(lambda: (control(origin, "phone")["bind"] or {}).get("code"), 30)
        if not bind or not code:
            raise Failed("no bind window with a code")
        if not wait_for(lambda: (r := rect(bind)) and Picture(r).dark() > 2000, 20, 0.3):
            raise Failed("the bind window shows no QR code")
        pictures.append(save(rect(bind), os.path.join(shots, "run-1-bind.png")))

        # The phone: scanned, a notice queued, confirmed.
        control(origin, "scan", {"code": code})
        control(origin, "notice", {"category": "activity", "text": "小林 邀请你周六去玩飞盘"})
        control(origin, "confirm", {"code": code})
        if not wait_for(lambda: (r := rect(bind)) and Picture(r).count(DONE_GREEN, 6) > 1500, 20, 0.3):
            raise Failed("the bind window never said it was bound")
        r = rect(bind)
        ok = Picture(r).box(AMBER, 6)
        if ok:
            run("xdotool", "mousemove", str(r[0] + (ok[0] + ok[2]) // 2), str(r[1] + (ok[1] + ok[3]) // 2))
            run("xdotool", "click", "1")
        if not wait_for(lambda: not find_window(BIND_TITLE), 5):
            run("xdotool", "windowactivate", "--sync", bind, "key", "alt+F4")
            wait_for(lambda: not find_window(BIND_TITLE), 5)

        # The account's pet with the bubble of its notices.
        bubble_area = (0, 0, PET_SIZE[0], BOX_TOP)
        pet_area = (0, BOX_TOP, PET_SIZE[0], PET_SIZE[1])
        if not wait_for(lambda: (r := rect(pet)) and Picture(r).count(DOG_FUR, 12, pet_area) > 300, 40, 0.3):
            raise Failed("the account's pet never showed")
        if not wait_for(lambda: (r := rect(pet)) and Picture(r).count(WHITE, 4, bubble_area) > 3000, 30, 0.3):
            raise Failed("no notice bubble")
        pictures.append(save(rect(pet), os.path.join(shots, "run-2-bubble.png"), 20))

        # A click on the bubble (or the dot it shrank to) opens the card.
        opened = False
        for _ in range(3):
            white = Picture(rect(pet)).box(WHITE, 4, bubble_area)
            if white and click_in(pet, ((white[0] + white[2]) // 2, (white[1] + white[3]) // 2), root_window):
                opened = wait_for(lambda: (r := rect(pet)) and Picture(r).count(AMBER, 4) > 200, 6, 0.3)
            if opened:
                break
        if not opened:
            raise Failed("the card did not open")
        time.sleep(0.5)  # the card's shadow and text are drawn after its frame
        pictures.append(save(rect(pet), os.path.join(shots, "run-3-card.png"), 20))

        # A right click on the pet: the menu of what the user can do with it.
        pet_box = (PET_SIZE[0] // 2, BOX_TOP + 8 + 56)
        menu = False
        for _ in range(3):
            if click_in(pet, pet_box, root_window, "3"):
                menu = wait_for(lambda: (r := rect(pet)) and Picture(r).count(MENU_ITEM, 3) > 2000, 6, 0.3)
            if menu:
                break
        if not menu:
            raise Failed("the menu did not open")
        time.sleep(0.5)
        pictures.append(save(rect(pet), os.path.join(shots, "run-4-menu.png"), 20))
        return pet_proc, pictures
    except BaseException:
        stop(pet_proc)
        raise


def stop(proc):
    if proc.poll() is None:
        proc.terminate()
        try:
            proc.wait(10)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


def main():
    if len(sys.argv) not in (4, 5):
        sys.exit(__doc__)
    origin, program, shots = sys.argv[1:4]
    seconds = float(sys.argv[4]) if len(sys.argv) == 5 and sys.argv[4] else None
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    try:
        pet, pictures = show(origin, program, shots)
    except Failed as e:
        sys.exit(f"demo: {e}")
    except KeyboardInterrupt:
        sys.exit(130)
    print("No display here: the pet runs on the virtual display " + os.environ.get("DISPLAY", "")
          + ", bound through the phone page. Screenshots:", flush=True)
    for p in pictures:
        print("  " + p, flush=True)
    try:
        if seconds is None:
            print("The pet keeps running there with the phone page; Ctrl+C ends both.", flush=True)
        pet.wait(seconds)
    except (KeyboardInterrupt, subprocess.TimeoutExpired):
        pass
    finally:
        stop(pet)


if __name__ == "__main__":
    main()
