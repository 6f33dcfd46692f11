/*
 * Pure rules for the desktop pet's care play: choosing the throw direction, stepping the rolling
 * ball frame by frame, mapping it into window coordinates, counting stroke runs and recent ball
 * games, and assembling the interaction menu and its texts. Nothing here keeps state between
 * calls; callers hold the Ball, the game times and the run count and pass them back in.
 */
#include "ui/engine/care_rules.h"

#include <algorithm>
#include <cmath>

namespace kv::care {

// Example: cx=500, dir=1, boxW=100, hi=560 gives room 610−500=110, below THROW_ROOM, so the pet
// turns to −1 and the ball starts at 450 with vx −6.
Throw throwBall(double cx, int dir, double boxW, double lo, double hi, qint64 now) {
  // Any non-negative dir, including 0, counts as facing right.
  dir = dir < 0 ? -1 : 1;
  // The pet's reach for its centre, widened by half a box, is where its body can go.
  const double room = dir > 0 ? (hi + boxW / 2) - cx : cx - (lo - boxW / 2);
  if (room < THROW_ROOM) dir = -dir;
  Throw t;
  t.dir = dir;
  t.ball.x = cx + dir * boxW * 0.5;
  t.ball.vx = dir * BALL_SPEED;
  t.ball.hop = BALL_HOP;
  t.ball.at = now;
  return t;
}

// The ball moves with the old speed before drag applies, so vx 6 moves it 6 px and leaves 5.82 for
// the next frame.
bool rollBall(Ball& b, double lo, double hi, double cx) {
  b.x += b.vx;
  b.vx *= ROLL_DRAG;
  b.hop = std::max(0.0, b.hop * HOP_DRAG - HOP_FALL);
  if (b.x < lo || b.x > hi) {
    // std::max(lo, hi) keeps std::clamp's lower bound at or below its upper bound even when the
    // range is inverted.
    b.x = std::clamp(b.x, lo, std::max(lo, hi));
    b.vx = -b.vx * BOUNCE;
  }
  // The pick-up test runs after any bounce, so a ball just turned at a range end with reduced
  // speed can be picked up in the same frame.
  if (std::abs(b.x - cx) < PICK_GAP && std::abs(b.vx) < PICK_SPEED) {
    b.carried = true;
    return true;
  }
  return false;
}

std::optional<QPointF> ballInWindow(const Ball& b, const PetBox& box, double winX, int dir,
                                    double unit, double windowW) {
  const double r = BALL_RADIUS * unit;
  double x, y;
  if (b.carried) {
    // A carried ball sits at a fixed fraction of the box, on the side the pet faces: 14% of the
    // width facing left, 86% facing right.
    x = box.x + (dir < 0 ? 0.14 : 0.86) * box.w;
    y = box.y + 0.55 * box.h;
  } else {
    x = b.x - winX;
    y = box.y + box.h - r - b.hop;
  }
  if (!std::isfinite(x) || !std::isfinite(y) || x < -r || x > windowW + r) return std::nullopt;
  return QPointF(x, y);
}

// Example: run 3 with the last stroke 30 s ago gives 4; 61 s ago, or run 0, restarts at 1.
int strokeRun(int run, qint64 lastAt, qint64 now) {
  return run > 0 && now - lastAt < STROKE_RUN_MS ? run + 1 : 1;
}

bool tired(std::vector<qint64>& games, qint64 now) {
  // Trims the caller's vector in place; a game exactly TIRED_WINDOW_MS old is kept.
  std::erase_if(games, [now](qint64 at) { return now - at > TIRED_WINDOW_MS; });
  return int(games.size()) >= GAMES_BEFORE_TIRED;
}

std::vector<MenuEntry> menuEntries(const MenuFacts& f) {
  std::vector<MenuEntry> out;
  const bool owned = f.bound && f.hasPet;
  if (f.asleep && owned)
    out.push_back({MenuItem::wake, QStringLiteral("☀️"), QStringLiteral("叫醒它"), true});
  out.push_back({MenuItem::pet, QStringLiteral("✋"), QStringLiteral("摸摸"), false});
  out.push_back({MenuItem::feed, QStringLiteral("🍖"), QStringLiteral("喂一口"), false});
  out.push_back({MenuItem::ball, QStringLiteral("⚾"), QStringLiteral("扔个球"), false});
  if (f.expressReady)
    out.push_back({MenuItem::express, QStringLiteral("✨"), QStringLiteral("专属表情"), false});
  out.push_back({MenuItem::settings, QStringLiteral("⚙"), QStringLiteral("设置"), false});
  // Watch and unwatch are mutually exclusive; a perch that is not a video player offers only
  // watch.
  if (f.onWindow && f.videoPerch) {
    out.push_back(
        {MenuItem::unwatch, QStringLiteral("🎬"),
         f.watchingAlong ? QStringLiteral("不用陪我看了") : QStringLiteral("在陪你看视频"), true});
  } else if (f.onWindow) {
    out.push_back(
        {MenuItem::watch, QStringLiteral("🎬"), QStringLiteral("陪我看（趴到窗口右上角）"), true});
  }
  if (owned) out.push_back({MenuItem::trip, QStringLiteral("🏠"), QStringLiteral("去串门…"), true});
  out.push_back({MenuItem::quiet, QStringLiteral("🌙"),
                 f.dnd ? QStringLiteral("叫醒它") : QStringLiteral("让它安静 1 小时"), true});
  return out;
}

QString menuTip(bool bound, bool hasPet) {
  if (!bound) return QStringLiteral("绑定后，摸摸和喂食会同步到 App");
  if (!hasPet) return QStringLiteral("去 App 领养后，互动会记在它身上");
  return {};
}

QString itemName(MenuItem item) {
  switch (item) {
    case MenuItem::wake:
      return QStringLiteral("wake");
    case MenuItem::pet:
      return QStringLiteral("pet");
    case MenuItem::feed:
      return QStringLiteral("feed");
    case MenuItem::ball:
      return QStringLiteral("ball");
    case MenuItem::express:
      return QStringLiteral("express");
    case MenuItem::settings:
      return QStringLiteral("settings");
    case MenuItem::unwatch:
      return QStringLiteral("unwatch");
    case MenuItem::watch:
      return QStringLiteral("watch");
    case MenuItem::trip:
      return QStringLiteral("trip");
    case MenuItem::quiet:
      return QStringLiteral("quiet");
  }
  // Reached only for values outside the enum.
  return {};
}

QString needButton(const QString& action) {
  if (action == QLatin1String("feed")) return QStringLiteral("喂一口");
  // The "play" hint reuses the ball item's label.
  if (action == QLatin1String("play")) return QStringLiteral("扔个球");
  if (action == QLatin1String("pet")) return QStringLiteral("摸摸");
  return {};
}

QString expressLine(const QString& key) {
  if (key == QLatin1String("roll")) return QStringLiteral("看我打个滚！");
  if (key == QLatin1String("wag")) return QStringLiteral("最喜欢你啦～");
  if (key == QLatin1String("coax")) return QStringLiteral("摸摸我嘛～");
  if (key == QLatin1String("bow")) return QStringLiteral("给你作个揖");
  // Unknown keys get a generic line.
  return QStringLiteral("看我！");
}

}  // namespace kv::care
