#!/usr/bin/env python3
"""A window manager that hangs on SIGTERM, as fluxbox once did: it announces itself on the root
window like a real manager (_NET_SUPPORTING_WM_CHECK), then sleeps with SIGTERM blocked.
Run as KV_WM by tests/env/stuck_wm_test.sh."""

import ctypes
import signal
import time

signal.pthread_sigmask(signal.SIG_BLOCK, {signal.SIGTERM})
x = ctypes.CDLL("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XDefaultRootWindow.restype = ctypes.c_ulong
x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x.XCreateSimpleWindow.restype = ctypes.c_ulong
x.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong] + [ctypes.c_int] * 2 + \
    [ctypes.c_uint] * 3 + [ctypes.c_ulong] * 2
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XChangeProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong,
                              ctypes.c_int, ctypes.c_int, ctypes.c_void_p, ctypes.c_int]
x.XFlush.argtypes = [ctypes.c_void_p]

display = x.XOpenDisplay(None)
if not display:
    raise SystemExit("stuck_wm: no X display")
root = x.XDefaultRootWindow(display)
check = x.XCreateSimpleWindow(display, root, 0, 0, 1, 1, 0, 0, 0)
XA_WINDOW, PROP_MODE_REPLACE = 33, 0
atom = x.XInternAtom(display, b"_NET_SUPPORTING_WM_CHECK", 0)
value = ctypes.c_ulong(check)
for window in (root, check):
    x.XChangeProperty(display, window, atom, XA_WINDOW, 32, PROP_MODE_REPLACE,
                      ctypes.byref(value), 1)
x.XFlush(display)
while True:
    time.sleep(3600)
