#pragma once
// Moving a window on X11 with fewer round trips than Qt's own move. Both halves reach past
// Qt's public API (its platform window interface, the event selection it made on its own
// connection) and were checked against Qt 6.4 only; with any other Qt, or switched off
// (desktop::usePlatformMoves), windows move through Qt.

#include <QtGlobal>

class QWidget;

#if QT_VERSION >= QT_VERSION_CHECK(6, 4, 0) && QT_VERSION < QT_VERSION_CHECK(6, 5, 0)
#define KV_QUIET_MOVES 1
#else
#define KV_QUIET_MOVES 0
#endif

namespace kv::desktop {

// Our own moves of w come back from the window manager as notices of the new place, and Qt
// asks the server again after every such notice: a round trip per move while the pet walks.
// From now on a notice that only repeats the place and size Qt already holds for w is dropped
// before Qt sees it; any other notice (the manager put the window elsewhere) still counts.
void skipMoveEchoes(QWidget* w);
// Puts the outer top-left of w at the native pixel (x, y) with one request to the window
// system, where Qt's own move would send more. Qt's idea of the window's place follows at
// once. False when this cannot be done here (the caller then moves through Qt).
bool moveQuietly(QWidget* w, int x, int y);
// While quiet moves come, Qt does not hear of w's mapping; this gives it back at once. It
// happens by itself when w is shown or hidden, after the fact for a hide: call it before.
void hearStructure(QWidget* w);

}  // namespace kv::desktop
