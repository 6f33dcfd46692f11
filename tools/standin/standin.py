#!/usr/bin/env python3
"""A local stand-in for the desktop pet service, for tests and demos.

Speaks the service's protocol (every endpoint under /api/desktopPet/, the {code, msg, data}
envelope, the `token` header) on plain HTTP on 127.0.0.1, with one scripted account. Tests
drive it through /_control/..., which exists only here. The pictures its records name under
IMAGE_HOST are served at /_images/<path>: the account's sheets show a violet dog, unlike the
template's red Shiba (other looks other colours), and the outfit items a straw hat and a bag.
With --pictures-here the records name this server itself as the pictures' host.

It also serves the phone page at /phone: a small page that plays the companion phone app for
this computer (bind code, notices, chat, the pet's look, visitors, trips, token rotation and
revocation) through the same control interface.

    python3 tools/standin/standin.py --port 0      # prints "listening http://127.0.0.1:PORT"

Python 3 standard library only.
"""

import argparse
import json
import os
import re
import secrets
import struct
import sys
import threading
import time
import zlib
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs, urlsplit

PREFIX = "/api/desktopPet/"
CONTROL = "/_control/"
IMAGE_HOST = "https://objects.storage.example"

CATEGORIES = {
    "chat": "聊天消息",
    "order": "订单与服务",
    "activity": "组局",
    "risk": "风险与定位提醒",
    "health": "健康提醒",
    "contest": "评选",
    "social": "点赞、评论、关注与配对",
    "other": "公益、系统与陪伴计划",
}

ACT_EFFECTS = {"pet": "pet", "feed": "eat", "play": "play", "wake": "woken"}
PET_DAILY_LIMIT = 20
TRIPS_PER_DAY = 5
TRIP_MINUTES = 10
POLL_SECONDS = 10  # the sync interval the session asks for
IDLE_POLL_SECONDS = 60  # the same while the user is away or it is quiet


def now():
    return int(time.time())


PICTURES = "/_images/"  # the pictures of IMAGE_HOST, served here under this path
PHONE_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "phone")
# The phone page's files: address -> (file in PHONE_DIR, content type).
PHONE_FILES = {
    "/phone": ("index.html", "text/html; charset=utf-8"),
    "/phone/app.js": ("app.js", "text/javascript; charset=utf-8"),
    "/phone/app.css": ("app.css", "text/css; charset=utf-8"),
}
PAGE_HEADERS = {
    "Content-Security-Policy": "default-src 'none'; script-src 'self'; style-src 'self'; "
                               "connect-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'",
    "X-Content-Type-Options": "nosniff",
    "Referrer-Policy": "no-referrer",
    "Cache-Control": "no-store",
}


def png_rows(width, height, pixel):
    """An RGBA PNG whose pixel (x, y) is pixel(x, y), an (r, g, b, a) tuple."""
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
    raw = b"".join(b"\x00" + b"".join(bytes(pixel(x, y)) for x in range(width)) for y in range(height))
    return (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw))
            + chunk(b"IEND", b""))


def png(width, height, rgba):
    """A plain RGBA PNG of one colour."""
    return png_rows(width, height, lambda x, y: rgba)


# The account's dog: violet fur, so that a look at the screen tells it from the red template
# Shiba. It faces right like the template, feet on row 51, the head around the anchor (46, 8).
DOG = {
    "K": (34, 26, 58, 255),     # outline
    "F": (104, 84, 196, 255),   # fur
    "S": (72, 58, 150, 255),    # fur shade
    "W": (236, 232, 250, 255),  # chest
    "E": (16, 12, 24, 255),     # eye and nose
}
CLEAR = (0, 0, 0, 0)


def dog_frame(frame):
    """The 64 x 56 sprite pixels of one frame, as a dict (x, y) -> colour key."""
    px = {}

    def box(x0, y0, x1, y1, key):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                px[(x, y)] = key

    lying = frame >= 18  # sleep, sad and lie frames sit lower, as their anchors say
    drop = 10 if lying else 0
    step = frame % 2 if 5 <= frame <= 10 else 0  # walk frames move their legs
    box(13, 25 + drop, 45, 43 + drop // 2, "K")  # body
    box(14, 26 + drop, 44, 42 + drop // 2, "F")
    box(16, 36 + drop, 42, 42 + drop // 2, "S")
    box(34, 9 + drop, 57, 30 + drop, "K")  # head
    box(35, 10 + drop, 56, 29 + drop, "F")
    box(38, 22 + drop, 48, 32 + drop, "W")  # chest
    box(36, 4 + drop, 41, 9 + drop, "K")  # ears
    box(50, 4 + drop, 55, 9 + drop, "K")
    box(37, 5 + drop, 40, 9 + drop, "S")
    box(51, 5 + drop, 54, 9 + drop, "S")
    box(51, 15 + drop, 52, 17 + drop, "E")  # eye
    box(55, 20 + drop, 57, 22 + drop, "E")  # nose
    box(6, 18 + drop, 13, 23 + drop, "K")  # tail
    box(7, 19 + drop, 12, 22 + drop, "S")
    if not lying:
        for i, x in enumerate((16, 24, 33, 40)):
            lift = step if i % 2 == 0 else 1 - step
            box(x, 43, x + 4, 51 - lift, "K")  # legs
            box(x + 1, 43, x + 3, 50 - lift, "F")
    return px


# The looks the phone page offers: name -> (label, fur, fur shade). Any other sheet is violet.
LOOKS = {
    "tuanzi": ("紫色", DOG["F"], DOG["S"]),
    "lanmei": ("蓝莓", (66, 140, 222, 255), (44, 104, 176, 255)),
    "bohe": ("薄荷", (72, 186, 150, 255), (46, 140, 110, 255)),
    "naicha": ("奶茶", (190, 150, 110, 255), (150, 112, 80, 255)),
}


def dog_sheet(frames=24, look=None):
    """The account dog's sheet in the template's layout: one row of `frames` frames, in the
    colours of `look` (violet when unknown)."""
    colours = dict(DOG)
    if look in LOOKS:
        colours["F"], colours["S"] = LOOKS[look][1], LOOKS[look][2]
    cells = [dog_frame(f) for f in range(frames)]

    def pixel(x, y):
        key = cells[x // 64].get((x % 64, y))
        return colours[key] if key else CLEAR
    return png_rows(64 * frames, 56, pixel)


def straw_hat(x, y):
    """A yellow straw hat with a green band, on a 32 x 32 square."""
    if 20 <= y <= 23 and 2 <= x <= 29:
        return (250, 214, 40, 255)
    if 10 <= y <= 19 and 8 <= x <= 23:
        return (30, 170, 120, 255) if y >= 16 else (250, 214, 40, 255)
    return CLEAR


def bag(x, y):
    """A red bag with a dark strap, on a 32 x 32 square."""
    if 8 <= y <= 28 and 4 <= x <= 27:
        return (210, 50, 60, 255)
    if 2 <= y <= 7 and (x in (9, 10, 21, 22) or (y <= 3 and 9 <= x <= 22)):
        return (120, 30, 40, 255)
    return CLEAR


def crown(x, y):
    """A small gold crown with a red stone, on a 32 x 32 square."""
    if 18 <= y <= 23 and 6 <= x <= 25:
        return (220, 40, 80, 255) if y in (20, 21) and 14 <= x <= 17 else (230, 180, 40, 255)
    if 10 <= y <= 17 and (6 <= x <= 9 or 14 <= x <= 17 or 22 <= x <= 25):
        return (230, 180, 40, 255)
    return CLEAR


OUTFITS = {"head": straw_hat, "back": bag}  # drawn by slot unless the item has its own
ITEMS = {"straw-hat": straw_hat, "bag": bag, "crown": crown}
# What the phone page can put on: slot -> item -> label.
WARDROBE = {
    "head": {"straw-hat": "草帽", "crown": "小皇冠"},
    "back": {"bag": "小书包"},
    "neck": {"bell": "铃铛"},
}
_pictures = {}


def picture(path):
    """The picture at `path` below the image host, or None: sheets in the template's layout
    (24 frames of 64 x 56 in one row) and square outfit items, drawn once and kept."""
    if path not in _pictures:
        out = None
        m = re.fullmatch(r"pets/([a-z0-9_-]+)/sheet(-small)?\.png", path)
        if m:
            out = dog_sheet(look=m.group(1))
        if re.fullmatch(r"huge/[a-z0-9_-]+\.png", path):
            return b"\x89PNG\r\n\x1a\n" + bytes(50 * 1024 * 1024)  # too large to be taken
        if re.fullmatch(r"text/[a-z0-9_-]+\.png", path):
            return b"<html><body>not a picture</body></html>"
        m = re.fullmatch(r"outfits/([a-z0-9_-]+)/([a-z0-9_-]+)\.png", path)
        if m:
            draw = ITEMS.get(m.group(2)) or OUTFITS.get(m.group(1))
            out = png_rows(32, 32, draw) if draw else png(32, 32, (250, 210, 60, 255))
        if out is None:
            return None
        _pictures[path] = out
    return _pictures[path]


def sprite_look(name, frames=24):
    """A look in the shape of the template sheet: one row, 24 frames, head anchors."""
    actions = {
        "idle": [0, 1, 2, 3], "blink": [4], "walk": [5, 6, 7, 8, 9, 10],
        "happy": [11, 12, 13], "pet": [14, 15], "eat": [16, 17], "sleep": [18, 19],
        "sad": [20, 21], "lie": [22, 23],
    }
    anchors = [{"x": 46, "y": 8 if i < 18 else 20} for i in range(frames)]
    return {
        "url": f"{IMAGE_HOST}/pets/{name}/sheet.png",
        "small_url": f"{IMAGE_HOST}/pets/{name}/sheet-small.png",
        "hd_url": "",
        "manifest": {"actions": actions, "anchors": anchors, "frame": {"hd_cols": 6}},
    }


def outfit(slot, item):
    return {"image_url": f"{IMAGE_HOST}/outfits/{slot}/{item}.png", "effect": {"dx": 0, "dy": 0, "scale": 1}}


def visitor_pet(pet_id, name, look):
    return {"pet_id": pet_id, "name": name, "sprite": sprite_look(look),
            "equipped": {"neck": outfit("neck", "bell")}}


def make_friends():
    return [
        {"user_id": 1002, "nickname": "阿花", "pet": visitor_pet(201, "豆豆", "doudou"), "status": "desktop"},
        {"user_id": 1003, "nickname": "小林", "pet": visitor_pet(202, "可乐", "kele"), "status": "app"},
        {"user_id": 1004, "nickname": "木木", "pet": visitor_pet(203, "年糕", "niangao"), "status": "home"},
        {"user_id": 1005, "nickname": "七七", "pet": visitor_pet(204, "布丁", "buding"), "status": "closed"},
    ]


FRIENDS = make_friends()


class Service:
    """All state of the stand-in; every method runs under the one lock."""

    def __init__(self):
        self.lock = threading.RLock()
        self.reset()

    def reset(self):
        self.rev = 1                # bumps on every change the fingerprint covers
        self.tokens = {}            # token -> "ok" or a revocation payload
        self.pending_rotation = None
        self.rotate_next = False
        self.tickets = {}           # code -> ticket
        self.last_code = None
        self.notice_seq = 0
        self.notices = []           # [{"seq", "entry"}]
        self.closed = []            # [{"seq", "id"}]
        # A fresh account's visit cursor: 0 until its first visit, which must still walk in.
        self.visit_seq = 0
        self.visits = []            # [{"seq", "record"}]
        self.guests = []
        self.trip = None            # this pet's trip (away) or None
        self.trip_news = False      # the next sync reports `trip`
        self.trip_report = None
        self.trips_left = TRIPS_PER_DAY
        self.pet_count = 0
        self.faults = []            # scripted faults for the next replies
        self.requests = []          # what reached the service, headers in order
        self.opened = []            # ids sent to the phone
        self.acts = []              # act bodies as received
        self.pictures = {}          # picture path -> times served
        self.replies = []           # chat replies sent from the computer, oldest first
        self.last_seen = None       # when the computer last made a signed-in request
        self.phone_seq = 0          # messages sent from the phone page
        self.phone_entry = None     # the notice entry of the phone page's unread messages
        self.phone_chat = {"title": "阿花", "messages": []}
        self.chat = {
            "n3": {"title": "阿花", "messages": [
                {"mine": False, "sender": "阿花", "text": "周末去爬山吗？"},
                {"mine": True, "sender": "我", "text": "好呀，几点？"},
                {"mine": False, "sender": "阿花", "text": "早上八点，地铁站见"},
            ]},
        }
        self.user = {"nickname": "小*", "user_id": 1001}
        self.device = {
            "name": "", "bound_at": 0,
            "prefs": {
                "level": "summary",
                "categories": {name: True for name in CATEGORIES},
                "quiet": {"enabled": False, "start": "23:00", "end": "08:00"},
                "lock_hide": True, "mute_phone": True, "receive_visits": True,
            },
        }
        self.appearance = "look-1"
        self.pet = {
            "name": "团子", "level": 12, "status_text": "刚吃饱，在发呆",
            "emotion": {"key": "happy", "name": "开心"},
            "state": {"satiety": 82, "mood": 90, "cleanliness": 75, "energy": 64},
            "sleeping": False, "needs": [],
            "expression": {"member": False, "ready": False, "actions": []},
            "sprite": sprite_look("tuanzi"),
            "equipped": {"head": outfit("head", "straw-hat"), "back": outfit("back", "bag")},
        }
        self.pet_changed = True
        self.seed_notices()

    def seed_notices(self):
        self.add_notice({"id": "chat-1003", "ids": ["n1", "n2", "n3"], "count": 3,
                         "text": "阿花：早上八点，地铁站见", "category": "chat", "reaction": "happy"})
        self.add_notice({"id": "order-88", "ids": ["n4"], "count": 1,
                         "text": "你预约的宠物洗护明天 10:00 开始", "category": "order", "reaction": "idle"})
        self.add_notice({"id": "social-12", "ids": ["n5", "n6"], "count": 2,
                         "text": "木木 和 七七 赞了你的动态", "category": "social", "reaction": "happy"})

    # --- notices, visits, trips -------------------------------------------------------

    def add_notice(self, n):
        self.notice_seq += 1
        n = dict(n)
        n.setdefault("id", f"entry-{self.notice_seq}")
        n.setdefault("ids", [f"n{100 + self.notice_seq}"])
        n.setdefault("count", len(n["ids"]))
        n.setdefault("category", "other")
        n.setdefault("category_name", CATEGORIES.get(n["category"], "其他"))
        n.setdefault("priority", "high" if n["category"] == "risk" else "normal")
        n.setdefault("created_at", now())
        n.setdefault("text", "你有一条新提醒")
        n.setdefault("reaction", "happy")
        n.setdefault("web", "")
        self.notices = [e for e in self.notices if e["entry"]["id"] != n["id"]]
        self.notices.append({"seq": self.notice_seq, "entry": n})
        self.rev += 1
        return n

    def close_items(self, ids):
        for item in ids:
            self.notice_seq += 1
            self.closed.append({"seq": self.notice_seq, "id": item})
        ids = set(ids)
        for e in self.notices:
            e["entry"]["ids"] = [i for i in e["entry"]["ids"] if i not in ids]
        self.notices = [e for e in self.notices if e["entry"]["ids"]]
        self.rev += 1

    def add_visit(self, v=None):
        friend = FRIENDS[len(self.visits) % 3]
        record = {"kind": "home", "at": now(), "target_pet_name": self.pet["name"],
                  "visitor": {"user_id": friend["user_id"], "nickname": friend["nickname"],
                              "avatar": f"{IMAGE_HOST}/avatars/{friend['user_id']}.png"},
                  "pet": friend["pet"]}
        record.update(v or {})
        self.visit_seq += 1
        self.visits.append({"seq": self.visit_seq, "record": record})
        self.rev += 1
        return record

    def add_guest(self, g=None):
        friend = FRIENDS[len(self.guests) % 3]
        guest = {"trip_id": 500 + len(self.guests), "ends_at": now() + TRIP_MINUTES * 60,
                 "phrases": ["欢迎来玩！", "下次再来呀", "给你一朵小红花"],
                 "visitor": {"user_id": friend["user_id"], "nickname": friend["nickname"]},
                 "pet": friend["pet"]}
        guest.update(g or {})
        self.guests.append(guest)
        self.rev += 1
        return guest

    def phone_message(self, text):
        """A message from the friend of the phone page's chat: one conversation; its unread
        messages share one notice entry whose count grows, so that each one bubbles."""
        self.phone_seq += 1
        item = f"m{self.phone_seq}"
        self.phone_chat["messages"].append({"mine": False, "sender": self.phone_chat["title"], "text": text})
        self.chat[item] = self.phone_chat
        entry = next((e["entry"] for e in self.notices if e["entry"]["id"] == self.phone_entry), None)
        if entry is None:
            self.phone_entry = f"chat-phone-{self.phone_seq}"
            ids = []
        else:
            ids = entry["ids"]
        ids = ids + [item]
        return self.add_notice({"id": self.phone_entry, "ids": ids, "count": len(ids), "category": "chat",
                                "text": f"{self.phone_chat['title']}：{text}", "reaction": "happy"})

    def phone_view(self):
        """What the phone page shows: the bind code, the binding, the pet, the replies."""
        t = self.ticket()
        bind = None
        if t:
            left = int(t["created"] + t["expires_in"] - time.time())
            status = t["status"]
            if status in ("waiting", "scanned") and left <= 0:
                status = "expired"
            bind = {"code": t["code"], "status": status, "seconds_left": max(0, left),
                    "nickname": t["nickname"]}
        look = re.search(r"/pets/([a-z0-9_-]+)/", self.pet.get("sprite", {}).get("url", ""))
        equipped = {}
        for slot, item in (self.pet.get("equipped") or {}).items():
            m = re.search(r"/outfits/[a-z0-9_-]+/([a-z0-9_-]+)\.png$", item.get("image_url", ""))
            equipped[slot] = m.group(1) if m else ""
        trip = None
        if self.trip:
            trip = {"host_pet_name": self.trip["host_pet_name"], "host_name": self.trip["host_name"],
                    "seconds_left": max(0, self.trip["ends_at"] - now())}
        return {
            "bind": bind,
            "bound": "ok" in self.tokens.values(),
            "revoked": bool(self.tokens) and "ok" not in self.tokens.values(),
            "device": self.device["name"],
            "level": self.device["prefs"]["level"],
            "seen_seconds_ago": None if self.last_seen is None else max(0, int(time.time() - self.last_seen)),
            "pet": {"name": self.pet.get("name", ""), "look": look.group(1) if look else "",
                    "equipped": equipped, "sleeping": bool(self.pet.get("sleeping"))},
            "unread": sum(len(e["entry"]["ids"]) for e in self.notices),
            "trip": trip,
            "guests": len([g for g in self.guests if g["ends_at"] > now()]),
            "visits": len(self.visits),
            "replies": self.replies[-20:],
            "pictures": sum(self.pictures.values()),
            "looks": {name: v[0] for name, v in LOOKS.items()},
            "wardrobe": WARDROBE,
            "categories": CATEGORIES,
        }

    def dress(self, body):
        """A new look and/or outfit from the phone page; an error text for a name it does not
        offer, None when done."""
        look = body.get("look")
        if look is not None and look not in LOOKS:
            return "没有这个样子"
        equipped = body.get("equipped", {})
        if not isinstance(equipped, dict):
            return "装扮的格式不对"
        for slot, item in equipped.items():
            if slot not in WARDROBE or (item and item not in WARDROBE[slot]):
                return "没有这件装扮"
        if look is not None:
            self.pet["sprite"] = sprite_look(look)
        worn = dict(self.pet.get("equipped") or {})
        for slot, item in equipped.items():
            if item:
                worn[slot] = outfit(slot, item)
            else:
                worn.pop(slot, None)
        self.pet["equipped"] = worn
        self.appearance = f"look-{self.rev}"
        self.pet_changed = True
        self.rev += 1
        return None

    def fingerprint(self):
        return f"r{self.rev}"

    # --- binding -----------------------------------------------------------------------

    def new_token(self):
        token = secrets.token_hex(32)
        self.tokens[token] = "ok"
        return token

    def ticket(self, code=None):
        return self.tickets.get(code or self.last_code)


SERVICE = Service()


def envelope(data=None, code=1, msg=""):
    out = {"code": code, "msg": msg}
    if data is not None:
        out["data"] = data
    return out


class Handler(BaseHTTPRequestHandler):
    server_version = "KivomiStandin/1.0"
    protocol_version = "HTTP/1.1"

    def log_message(self, fmt, *args):  # quiet unless asked
        if self.server.verbose:
            sys.stderr.write("standin: " + (fmt % args) + "\n")

    # --- plumbing ----------------------------------------------------------------------

    def read_body(self):
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(length) if length > 0 else b""

    def send(self, status, payload, content_type="application/json; charset=utf-8", headers=None):
        if isinstance(payload, (dict, list)):
            payload = json.dumps(payload, ensure_ascii=False).encode("utf-8")
        elif isinstance(payload, str):
            payload = payload.encode("utf-8")
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        for name, value in (headers or {}).items():
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(payload)))
        self.end_headers()
        self.wfile.write(payload)

    def do_GET(self):
        self.dispatch("GET")

    def do_POST(self):
        self.dispatch("POST")

    def do_PUT(self):
        self.dispatch("PUT")

    def local_caller(self):
        """Whether a request for the page or the control interface comes from this machine's
        own page or a local tool: another web site open in the same browser may send requests
        to loopback (its Origin tells), or reach it under its own name (the Host tells)."""
        port = self.server.server_address[1]
        hosts = {f"127.0.0.1:{port}", f"localhost:{port}"}
        host = self.headers.get("Host")
        origin = self.headers.get("Origin")
        return (host is None or host in hosts) and (origin is None or origin in {f"http://{h}" for h in hosts})

    def dispatch(self, method):
        raw = self.read_body()
        url = urlsplit(self.path)
        page = url.path in PHONE_FILES or url.path == "/"
        if (page or url.path.startswith(CONTROL)) and not self.local_caller():
            return self.send(403, {"error": "只接受本机的请求"})
        if page and method == "GET":
            if url.path == "/":
                return self.send(302, "", "text/plain", {"Location": "/phone"})
            name, content_type = PHONE_FILES[url.path]
            with open(os.path.join(PHONE_DIR, name), "rb") as f:
                return self.send(200, f.read(), content_type, PAGE_HEADERS)
        if url.path.startswith(CONTROL):
            try:
                body = json.loads(raw.decode("utf-8")) if raw else {}
            except ValueError:
                return self.send(400, {"error": "请求内容不是 JSON"})
            if not isinstance(body, dict):
                return self.send(400, {"error": "请求内容要是一个 JSON 对象"})
            with SERVICE.lock:
                try:
                    return self.control(method, url.path[len(CONTROL):], body, parse_qs(url.query))
                except (AttributeError, KeyError, TypeError, ValueError):
                    return self.send(400, {"error": "请求内容的格式不对"})
        if url.path.startswith(PICTURES):
            path = url.path[len(PICTURES):]
            data = picture(path)
            if data is None:
                return self.send(404, "<html><body>404 Not Found</body></html>", "text/html")
            with SERVICE.lock:
                SERVICE.pictures[path] = SERVICE.pictures.get(path, 0) + 1
            return self.send(200, data, "image/png")
        if url.path.startswith("/d/pet"):
            return self.send(200, "<html><body>用 Kivomi App 扫码绑定桌面宠物</body></html>",
                             "text/html; charset=utf-8")
        with SERVICE.lock:
            SERVICE.requests.append({
                "method": method, "path": self.path,
                "headers": [[k, v] for k, v in self.headers.items()],
                "body": raw.decode("utf-8", "replace"),
            })
            fault = SERVICE.faults.pop(0) if SERVICE.faults else None
        if fault and fault.get("kind") == "slow":
            time.sleep(float(fault.get("delay_ms", 25000)) / 1000)
            fault = None
        if fault:
            return self.send_fault(fault)
        if not url.path.startswith(PREFIX) or method not in ("GET", "POST"):
            return self.send(404, "<html><body>404 Not Found</body></html>", "text/html")
        try:
            body = json.loads(raw.decode("utf-8")) if raw else {}
        except ValueError:
            return self.send(400, envelope(code=400, msg="请求格式不对"))
        if not isinstance(body, dict):
            body = {}
        query = {k: v[0] for k, v in parse_qs(url.query, keep_blank_values=True).items()}
        with SERVICE.lock:
            status, reply = self.api(method, url.path[len(PREFIX):], query, body)
        self.send(status, reply)

    def send_fault(self, fault):
        kind = fault.get("kind")
        if kind == "500":
            return self.send(500, "<html><body>500 Internal Server Error</body></html>", "text/html")
        if kind == "nonjson":
            return self.send(200, "upstream connect error or disconnect/reset before headers", "text/plain")
        if kind == "badutf8":
            body = b'{"code":0,"msg":"\xff\xfe\xe4\xb8","data":{}}'
            return self.send(200, body)
        if kind == "busy":
            return self.send(200, envelope({}, code=int(fault.get("code", 0)), msg=fault.get("msg", "")))
        if kind == "empty":
            return self.send(200, b"")
        return self.send(200, fault.get("body", ""))

    # --- the service -------------------------------------------------------------------

    def authorize(self):
        """The account's session for this request's token, or an error envelope."""
        token = self.headers.get("token")
        state = SERVICE.tokens.get(token) if token else None
        if state is None:
            return envelope({"reason": "unknown_token", "reason_text": "这台电脑的绑定已失效，请重新扫码"}, code=-1)
        if state != "ok":
            return envelope(state, code=-1)
        SERVICE.last_seen = time.time()
        if SERVICE.pending_rotation and token == SERVICE.pending_rotation[1]:
            # The new token is in use: the one it replaced stops working.
            SERVICE.tokens.pop(SERVICE.pending_rotation[0], None)
            SERVICE.pending_rotation = None
        return None

    def api(self, method, path, query, body):
        if path == "bind/create" and method == "POST":
            return 200, self.bind_create(body)
        if path == "bind/poll" and method == "GET":
            return 200, self.bind_poll(query.get("poll_token", ""))
        denied = self.authorize()
        if denied:
            return 200, denied
        handler = ROUTES.get((method, path))
        if handler is None:
            return 404, envelope(code=404, msg="接口不存在")
        return 200, handler(self, query, body)

    def bind_create(self, body):
        device = body.get("device")
        if not isinstance(device, dict) or not device.get("installation_id"):
            return envelope(code=400, msg="缺少设备信息")
        code = secrets.token_urlsafe(6)
        host = self.headers.get("Host") or "127.0.0.1"
        SERVICE.tickets[code] = {"code": code, "poll_token": secrets.token_hex(16), "status": "waiting",
                                 "created": time.time(), "expires_in": 120, "device": device,
                                 "nickname": "", "token": None, "message": ""}
        SERVICE.last_code = code
        t = SERVICE.tickets[code]
        return envelope({"poll_token": t["poll_token"], "qr_content": f"http://{host}/d/pet?b={code}",
                         "expires_in": t["expires_in"], "poll_interval": 2})

    def bind_poll(self, poll_token):
        t = next((t for t in SERVICE.tickets.values() if t["poll_token"] == poll_token), None)
        if t is None:
            return envelope(code=404, msg="二维码不存在")
        if t["status"] in ("waiting", "scanned") and time.time() > t["created"] + t["expires_in"]:
            t["status"] = "expired"
        out = {"status": t["status"]}
        if t["status"] in ("scanned", "confirmed"):
            out["user"] = {"nickname": t["nickname"]}
        if t["status"] == "confirmed":
            out["token"] = t["token"]
        if t["status"] == "failed":
            out["message"] = t["message"]
        return envelope(out)

    def session(self, query, body):
        return envelope({"user": {"nickname": SERVICE.user["nickname"]}, "device": SERVICE.device,
                         "categories": {name: {"name": text} for name, text in CATEGORIES.items()},
                         "poll_seconds": POLL_SECONDS, "idle_poll_seconds": IDLE_POLL_SECONDS, "min_version": "1.0.0",
                         "release": {"version": "1.0.9", "notes": "宠物会趴在视频窗口上陪你看;修复多显示器下的位置"}})

    def pet(self, query, body):
        return envelope({"appearance_version": SERVICE.appearance, "choreo": None,
                         "pet": dict(SERVICE.pet)})

    def sync(self, query, body):
        s = SERVICE
        v = query.get("v", "")
        cursor = self.number(query.get("cursor"))
        acursor = self.number(query.get("acursor"))
        vcursor = self.number(query.get("vcursor"))
        out = {}
        if s.rotate_next:
            s.rotate_next = False
            old = self.headers.get("token")
            new = s.new_token()
            s.pending_rotation = (old, new)
            out["rotate_token"] = new
        full = v == ""
        if not full and v == s.fingerprint() and not s.trip_news:
            out["changed"] = False
            return envelope(out)
        out.update({"changed": True, "v": s.fingerprint(), "cursor": s.notice_seq,
                    "acursor": s.notice_seq, "vcursor": s.visit_seq})
        out["notices"] = [e["entry"] for e in s.notices if full or e["seq"] > cursor]
        out["closed"] = [c["id"] for c in s.closed if c["seq"] > acursor]
        out["visitors"] = [e["record"] for e in s.visits if e["seq"] > vcursor]
        if full or s.pet_changed:
            out["pet"] = dict(s.pet, appearance_version=s.appearance)
            s.pet_changed = False
        if s.trip_news or full:
            trip = s.trip_report or s.trip
            out["trip"] = {k: v for k, v in trip.items() if k != "started"} if trip else None
            s.trip_news = False
            s.trip_report = None
        live = [g for g in s.guests if g["ends_at"] > now()]
        if live:
            out["guests"] = live
        return envelope(out)

    @staticmethod
    def number(text):
        try:
            return int(float(text))
        except (TypeError, ValueError):
            return 0

    def ack(self, query, body):
        ids = body.get("ids")
        if not isinstance(ids, list):
            return envelope(code=400, msg="参数不对")
        SERVICE.close_items([str(i) for i in ids])
        return envelope({})

    def open_on_phone(self, query, body):
        SERVICE.opened.append(body.get("id"))
        return envelope({})

    def act(self, query, body):
        action = body.get("action")
        if action not in ACT_EFFECTS or not body.get("client_action_id"):
            return envelope(code=400, msg="这个动作不认识")
        SERVICE.acts.append(body)
        effect = ACT_EFFECTS[action]
        pet = SERVICE.pet
        if action == "pet":
            SERVICE.pet_count += 1
            if SERVICE.pet_count > PET_DAILY_LIMIT:
                effect = "pet_capped"
            pet["state"]["mood"] = min(100, pet["state"]["mood"] + 2)
        elif action == "feed":
            if pet["state"]["satiety"] >= 95:
                effect = "full"
            pet["state"]["satiety"] = min(100, pet["state"]["satiety"] + 10)
        elif action == "wake":
            effect = "woken" if pet["sleeping"] else "pet"
            pet["sleeping"] = False
        SERVICE.pet_changed = True
        SERVICE.rev += 1
        return envelope({"effect": effect})

    def visitor_act(self, query, body):
        if body.get("kind") not in ("pat", "flower"):
            return envelope(code=400, msg="参数不对")
        key = (body.get("visitor_pet_id"), body["kind"])
        given = getattr(SERVICE, "visitor_acts", set())
        already = body["kind"] == "flower" and key in given
        given.add(key)
        SERVICE.visitor_acts = given
        return envelope({"already": already, "gain": 0 if already else 1})

    def chat_recent(self, query, body):
        conv = SERVICE.chat.get(query.get("id", ""))
        full = SERVICE.device["prefs"]["level"] == "full"
        if conv is None:
            return envelope({"title": "", "full": full, "can_reply": False, "messages": []})
        return envelope({"title": conv["title"], "full": full, "can_reply": full,
                         "messages": conv["messages"][-3:] if full else []})

    def chat_reply(self, query, body):
        text = body.get("text")
        if not isinstance(text, str) or not text.strip() or not body.get("client_msg_id"):
            return envelope({"status": "rejected", "text": "消息不能为空"})
        conv = SERVICE.chat.get(body.get("id"))
        if conv is None:
            return envelope({"status": "rejected", "text": "这条对话找不到了"})
        conv["messages"].append({"mine": True, "sender": "我", "text": text})
        status = "review" if "审核" in text else "sent"
        SERVICE.replies.append({"title": conv["title"], "text": text, "status": status, "at": now()})
        if conv is SERVICE.phone_chat:
            # Answering reads the conversation: its next message starts a new entry.
            entry = next((e["entry"] for e in SERVICE.notices if e["entry"]["id"] == SERVICE.phone_entry), None)
            if entry:
                SERVICE.close_items(list(entry["ids"]))
        if status == "review":
            return envelope({"status": "review", "text": "消息已发出，正在审核"})
        return envelope({"status": "sent", "text": ""})

    def proactive(self, query, body):
        return envelope({"allowed": body.get("proactive_kind") in ("hungry_bowl", "want_walk")})

    def trip_friends(self, query, body):
        active = {"host_pet_name": SERVICE.trip["host_pet_name"]} if SERVICE.trip else None
        return envelope({"remaining": SERVICE.trips_left, "minutes": TRIP_MINUTES, "active": active,
                         "friends": [{"pet_id": f["pet"]["pet_id"], "name": f["pet"]["name"],
                                      "owner_name": f["nickname"], "status": f["status"]} for f in FRIENDS]})

    def trip_start(self, query, body):
        friend = next((f for f in FRIENDS if f["pet"]["pet_id"] == body.get("host_pet_id")), None)
        if friend is None:
            return envelope(code=404, msg="找不到这位好友")
        if friend["status"] == "closed":
            return envelope(code=403, msg="TA 现在不接待来访")
        if SERVICE.trip:
            return envelope(code=409, msg="已经在串门啦")
        if SERVICE.trips_left <= 0:
            return envelope(code=429, msg="今天的串门次数用完了")
        SERVICE.trips_left -= 1
        mode = {"desktop": "desktop", "app": "app"}.get(friend["status"], "home")
        SERVICE.trip = {"state": "away", "ends_at": now() + TRIP_MINUTES * 60,
                        "host_pet_name": friend["pet"]["name"], "mode": mode, "host_name": friend["nickname"],
                        "started": now()}
        SERVICE.rev += 1
        t = SERVICE.trip
        return envelope({"host_pet_name": t["host_pet_name"], "ends_at": t["ends_at"], "mode": t["mode"]})

    def trip_message(self, query, body):
        guest = next((g for g in SERVICE.guests if g["trip_id"] == body.get("trip_id")), None)
        phrase = body.get("phrase")
        if guest is None or not isinstance(phrase, int) or not 0 <= phrase < len(guest["phrases"]):
            return envelope(code=400, msg="这句话找不到了")
        return envelope({"message": guest["phrases"][phrase]})

    def trip_recall(self, query, body):
        if not SERVICE.trip:
            return envelope(code=409, msg="它已经在家啦")
        finish_trip(recalled=True)
        return envelope({})

    def settings(self, query, body):
        prefs = SERVICE.device["prefs"]
        for key in ("level", "lock_hide", "mute_phone", "receive_visits"):
            if key in body:
                prefs[key] = body[key]
        if isinstance(body.get("categories"), dict):
            prefs["categories"].update(body["categories"])
        if isinstance(body.get("quiet"), dict):
            prefs["quiet"] = body["quiet"]
        SERVICE.rev += 1
        return envelope(SERVICE.device)

    def logout(self, query, body):
        SERVICE.tokens.pop(self.headers.get("token"), None)
        return envelope({})

    # --- control -----------------------------------------------------------------------

    def control(self, method, what, body, query):
        s = SERVICE
        if what == "reset":
            s.reset()
            return self.send(200, {"ok": True})
        if what == "state":
            return self.send(200, {
                "tokens": {t: v for t, v in s.tokens.items()}, "last_code": s.last_code,
                "tickets": {c: {k: t[k] for k in ("status", "poll_token", "device")} for c, t in s.tickets.items()},
                "trip": s.trip, "notices": [e["entry"] for e in s.notices], "opened": s.opened,
                "acts": s.acts, "device": s.device, "fingerprint": s.fingerprint(),
                "pictures": s.pictures,
            })
        if what == "phone":
            return self.send(200, s.phone_view())
        if what == "message":
            text = body.get("text")
            if not isinstance(text, str) or not text.strip():
                return self.send(400, {"error": "消息不能为空"})
            if len(text) > 500:
                return self.send(400, {"error": "消息太长了（最多 500 个字）"})
            return self.send(200, {"notice": s.phone_message(text.strip())})
        if what == "look":
            error = s.dress(body)
            if error:
                return self.send(400, {"error": error})
            return self.send(200, {"appearance_version": s.appearance})
        if what == "requests":
            return self.send(200, s.requests)
        if what == "requests/clear":
            s.requests = []
            return self.send(200, {"ok": True})
        if what == "bind":
            token = s.new_token()
            s.device["name"] = body.get("name", "我的电脑")
            s.device["bound_at"] = now()
            return self.send(200, {"token": token})
        if what in ("scan", "confirm", "cancel", "expire", "fail"):
            t = s.ticket(body.get("code"))
            if t is None:
                return self.send(404, {"error": "电脑上还没有绑定码"})
            if what == "scan":
                t["status"] = "scanned"
                t["nickname"] = body.get("nickname", s.user["nickname"])
            elif what == "confirm":
                t["status"] = "confirmed"
                t["nickname"] = body.get("nickname", t["nickname"] or s.user["nickname"])
                t["token"] = t["token"] or s.new_token()
                s.device["name"] = t["device"].get("name", "")
                s.device["bound_at"] = now()
            elif what == "cancel":
                t["status"] = "cancelled"
            elif what == "expire":
                t["status"] = "expired"
            else:
                t["status"] = "failed"
                t["message"] = body.get("message", "")
            return self.send(200, {"code": t["code"], "status": t["status"], "token": t["token"]})
        if what == "notice":
            added = [s.add_notice(n) for n in body.get("notices", [body])]
            return self.send(200, {"notices": added, "cursor": s.notice_seq})
        if what == "close":
            ids = body.get("ids", [])
            if body.get("all"):
                ids = [i for e in s.notices for i in e["entry"]["ids"]]
            s.close_items([str(i) for i in ids])
            return self.send(200, {"ok": True})
        if what == "visitor":
            return self.send(200, {"visitors": [s.add_visit(v) for v in body.get("visitors", [body])]})
        if what == "guest":
            return self.send(200, {"guests": [s.add_guest(g) for g in body.get("guests", [body])]})
        if what == "trip/end":
            if not s.trip:
                return self.send(409, {"error": "宠物现在没在外面串门"})
            finish_trip(recalled=False, flowers=body.get("flowers", 1), pats=body.get("pats", 3),
                        message=body.get("message", "下次再来玩！"))
            return self.send(200, {"ok": True})
        if what == "pet":
            s.pet.update(body)
            if "sprite" in body or "equipped" in body:
                s.appearance = f"look-{s.rev}"
            s.pet_changed = True
            s.rev += 1
            return self.send(200, {"pet": s.pet, "appearance_version": s.appearance})
        if what == "revoke":
            payload = {"reason": body.get("reason", "unbound"),
                       "reason_text": body.get("reason_text", "已在手机上解除这台电脑的绑定")}
            for t in list(s.tokens):
                s.tokens[t] = payload
            return self.send(200, {"ok": True})
        if what == "prefs":
            s.device["prefs"].update(body)
            s.rev += 1
            return self.send(200, {"prefs": s.device["prefs"]})
        if what == "chat":
            s.chat[str(body.get("id", ""))] = {"title": body.get("title", ""),
                                              "messages": list(body.get("messages", []))}
            return self.send(200, {"ok": True})
        if what == "rotate":
            s.rotate_next = True
            return self.send(200, {"ok": True})
        if what == "fault":
            faults = body.get("faults", [body])
            s.faults.extend(faults)
            return self.send(200, {"queued": len(s.faults)})
        return self.send(404, {"error": f"没有这个操作：{what}"})


def finish_trip(recalled, flowers=0, pats=0, message=""):
    t = SERVICE.trip
    minutes = max(1, (now() - t["started"]) // 60)
    report = {"state": "back", "recalled": recalled, "host_pet_name": t["host_pet_name"],
              "host_name": t["host_name"], "minutes": minutes, "flowers": flowers, "pats": pats}
    if message:
        report["message"] = message
    SERVICE.trip = None
    SERVICE.trip_report = report
    SERVICE.trip_news = True
    SERVICE.rev += 1


ROUTES = {
    ("GET", "session"): Handler.session,
    ("GET", "pet"): Handler.pet,
    ("GET", "sync"): Handler.sync,
    ("POST", "notice/ack"): Handler.ack,
    ("POST", "notice/openOnPhone"): Handler.open_on_phone,
    ("POST", "act"): Handler.act,
    ("POST", "visitorAct"): Handler.visitor_act,
    ("GET", "chat/recent"): Handler.chat_recent,
    ("POST", "chat/reply"): Handler.chat_reply,
    ("POST", "proactive"): Handler.proactive,
    ("GET", "trip/friends"): Handler.trip_friends,
    ("POST", "trip/start"): Handler.trip_start,
    ("POST", "trip/message"): Handler.trip_message,
    ("POST", "trip/recall"): Handler.trip_recall,
    ("POST", "settings"): Handler.settings,
    ("POST", "logout"): Handler.logout,
}


def main():
    global POLL_SECONDS, IDLE_POLL_SECONDS, TRIPS_PER_DAY
    parser = argparse.ArgumentParser(description="Local stand-in of the desktop pet service")
    parser.add_argument("--port", type=int, default=0, help="port on 127.0.0.1 (0: any free port)")
    parser.add_argument("--verbose", action="store_true", help="log every request to stderr")
    parser.add_argument("--pictures-here", action="store_true",
                        help="name this server as the pictures' host (for a test build that admits it)")
    parser.add_argument("--poll-seconds", type=float, default=10,
                        help="sync interval the session asks for (fast soak runs use less than 1)")
    parser.add_argument("--idle-poll-seconds", type=float, default=60,
                        help="sync interval while it is quiet (scenes of quiet time use a short one)")
    parser.add_argument("--trips-per-day", type=int, default=TRIPS_PER_DAY,
                        help="trips the pet may start each day (long soak runs take more)")
    args = parser.parse_args()
    POLL_SECONDS = args.poll_seconds
    IDLE_POLL_SECONDS = args.idle_poll_seconds
    TRIPS_PER_DAY = args.trips_per_day
    SERVICE.trips_left = TRIPS_PER_DAY
    server = ThreadingHTTPServer(("127.0.0.1", args.port), Handler)
    if args.pictures_here:
        global IMAGE_HOST
        IMAGE_HOST = f"http://127.0.0.1:{server.server_address[1]}" + PICTURES.rstrip("/")
        FRIENDS[:] = make_friends()
        SERVICE.reset()
    server.daemon_threads = True
    server.verbose = args.verbose
    print(f"listening http://127.0.0.1:{server.server_address[1]}", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
