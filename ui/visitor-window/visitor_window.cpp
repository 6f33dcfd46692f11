/*
 * Runs the guests' window. Arrivals are queued and taken one group of up to MAX_GUESTS at a time;
 * their looks load, the window walks in from off screen to a stop beside the pet, stays, and walks
 * out, and then the next group starts. VisitorStage paints the guests and passes left presses to
 * this controller, which also serves the card as its GuestLookup. The phase, the preparing flag
 * and the serial are shared state, and every new group or revoke bumps the serial so that late
 * look loads are dropped.
 */
#include "ui/visitor-window/visitor_window.h"

#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>
#include <QScreen>
#include <algorithm>
#include <cmath>
#include <optional>

#include "common/bridge_names.h"
#include "ui/prefs.h"
#include "ui/style/style.h"

namespace kv {

using namespace visitor;

// --- The stage

VisitorStage::VisitorStage(VisitorWindow& controller, QWidget* window)
    : QWidget(window), controller_(controller) {
  setObjectName(QStringLiteral("stage"));
  // With no system background and no autofill, the stage stays see-through wherever no guest is
  // painted.
  setAttribute(Qt::WA_NoSystemBackground);
  setAutoFillBackground(false);
  // The stage covers the whole WIN_W × WIN_H window in window coordinates, the same ones boxOf and
  // the hit rectangles use.
  setGeometry(0, 0, int(WIN_W), int(WIN_H));
}

void VisitorStage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  controller_.paint(p);
}

void VisitorStage::mousePressEvent(QMouseEvent* e) {
  // Only left presses reach the controller; pressAt then acts only while the guests stay.
  if (e->button() == Qt::LeftButton) controller_.pressAt(e->position());
}

// --- The controller

VisitorWindow::VisitorWindow(QWidget* window, Native& native, ApiClient& api,
                             sprite::ImageLoader& images, Loop& loop)
    : window_(window),
      native_(native),
      loop_(loop),
      images_(images),
      looks_(images),
      mover_(loop, [&native](double x, double y) { native.visitorMove(x, y); }),
      hits_([&native](const std::vector<HitRect>& rects) { native.visitorHitRects(rects); }),
      stage_(window ? new VisitorStage(*this, window) : nullptr),
      tags_(window, images, WIN_W),
      card_(window, api, loop, *this, WIN_W, WIN_H),
      pacer_(loop, *this) {
  // Without a window there is no stage, so the later stage_ uses are all guarded.
  if (window) {
    stage_->lower();  // tags and card above it
    stage_->show();
  }
  // The tags' rectangles join the boxes', cut where the pet lies; the card stays whole.
  hits_.add(card_);
  // Tags report the guest's index, which showCard bounds-checks.
  connect(&tags_, &VisitorTags::clicked, this, [this](int guest) { showCard(size_t(guest)); });
  connect(&card_, &VisitorCard::happyAsked, this,
          [this](quint64 guest) { happy(guest, double(loop_.nowMs())); });
  connect(&card_, &VisitorCard::phrasesUsed, this, [this](quint64 guest) {
    // Only this guest's copy of the visit loses its phrases, so a card rebuilt later shows no
    // chips.
    if (Guest* g = guestById(guest)) g->visit.phrases.clear();
  });
  native_.listen(event::kVisitorArrive, this, [this](const QJsonValue& payload) {
    // Payloads that arrivalFrom rejects are ignored.
    if (const std::optional<VisitorArrival> a = arrivalFrom(payload)) arrive(*a);
  });
  native_.listen(event::kSessionRevoked, this, [this](const QJsonValue&) { revoke(); });
  native_.listen(event::kPetPlace, this, [this](const QJsonValue& p) { petPlace(p); });
  // Without a QGuiApplication, screen changes are not followed.
  if (!qGuiApp) return;
  connect(qGuiApp, &QGuiApplication::screenAdded, this, [this](QScreen* s) {
    followScreen(s);
    screensChanged();
  });
  connect(qGuiApp, &QGuiApplication::screenRemoved, this, &VisitorWindow::screensChanged);
  connect(qGuiApp, &QGuiApplication::primaryScreenChanged, this, &VisitorWindow::screensChanged);
  // Screens present now are followed here; later ones are followed through screenAdded.
  for (QScreen* s : QGuiApplication::screens()) followScreen(s);
}

VisitorWindow::~VisitorWindow() {
  // A pending settle timer would otherwise fire into a destroyed controller.
  loop_.cancel(screensTimer_);
  // The stage belongs to the window, which may outlive this controller.
  delete stage_.data();
}

void VisitorWindow::arrive(const VisitorArrival& arrival) {
  if (arrival.visitors.empty()) return;
  // A flood (a page seen by hundreds) would keep the desktop busy for hours: only so many
  // wait for their walk, and the rest of a crowd stays away.
  size_t waiting = 0;
  for (const VisitorArrival& a : queue_) waiting += a.visitors.size();
  // The limit counts visitors, not groups. With 18 waiting, an arrival of 5 keeps 2; with 20
  // waiting, the whole arrival is dropped.
  if (waiting >= size_t(MAX_WAITING)) return;
  VisitorArrival kept = arrival;
  if (kept.visitors.size() > size_t(MAX_WAITING) - waiting)
    kept.visitors.resize(size_t(MAX_WAITING) - waiting);
  queue_.push_back(std::move(kept));
  // next does nothing while a group is on screen or loading, so this only starts a group when the
  // window is idle.
  next();
}

void VisitorWindow::revoke() {
  queue_.clear();
  ++serial_;  // looks still loading for a group are dropped
  // Clearing preparing_ and waiting_ lets the next arrival start at once instead of waiting on
  // loads that will be ignored.
  preparing_ = false;
  waiting_ = 0;
  guests_.clear();
  phase_ = Phase::off;
  card_.hide();
  tags_.clear();
  // show(false) also forgets where the pet was placed.
  show(false);
  reportHits();
  if (stage_) stage_->update();
}

// --- Screens

void VisitorWindow::followScreen(QScreen* screen) {
  // Each of these three signals leads to one debounced query through screensChanged.
  connect(screen, &QScreen::geometryChanged, this, &VisitorWindow::screensChanged);
  connect(screen, &QScreen::availableGeometryChanged, this, &VisitorWindow::screensChanged);
  connect(screen, &QScreen::logicalDotsPerInchChanged, this, &VisitorWindow::screensChanged);
}

void VisitorWindow::screensChanged() {
  // Cancelling the earlier timer means a burst of screen signals yields one work-area query,
  // SCREENS_SETTLE_MS after the last signal.
  loop_.cancel(screensTimer_);
  screensTimer_ = 0;
  if (phase_ == Phase::off && !preparing_ && queue_.empty()) return;  // nobody to move
  QPointer<VisitorWindow> self(this);
  screensTimer_ = loop_.after(SCREENS_SETTLE_MS, [self] {
    if (!self) return;
    self->screensTimer_ = 0;
    // The guests walk beside the pet: its work area is their floor.
    self->native_.petWorkArea([self](const Result<WorkArea>& r) {
      // A failed query, or one with no area, leaves the guests where they are.
      if (self && r.ok && r.value) self->toNewFloor(*r.value);
    });
  });
}

void VisitorWindow::toNewFloor(const WorkArea& area) {
  if (!std::isfinite(area.x) || !std::isfinite(area.y) || !std::isfinite(area.width) ||
      !std::isfinite(area.height) || area.width <= 0 || area.height <= 0)
    return;
  // Queued arrivals and the current pet position are moved onto the new area, so a later start
  // begins inside it.
  const auto onIt = [&area](double x) { return std::clamp(x, area.x, area.x + area.width); };
  for (VisitorArrival& a : queue_) {
    a.area = area;
    a.petX = onIt(a.petX);
  }
  area_ = area;
  petX_ = onIt(petX_);
  if (phase_ == Phase::off) return;  // a group still loading starts from the new area
  // The same side as before (the exit lies beyond the stop), on the new floor.
  const Route route = routeFor(area_, petX_, boxOf(0).w, exitX_ > targetX_);
  exitX_ = route.exitX;
  targetX_ = route.targetX;
  winY_ = area_.y + area_.height - WIN_H;
  if (phase_ == Phase::stay) {
    winX_ = targetX_;
  } else {
    // While walking, the window is held between its stop and its exit, so it continues along the
    // same path.
    winX_ = std::clamp(winX_, std::min(targetX_, exitX_), std::max(targetX_, exitX_));
  }
  mover_.move(winX_, winY_, true);
}

// --- Next group

void VisitorWindow::next() {
  // Only one group is handled at a time; a group arriving meanwhile waits in the queue until gone
  // calls next.
  if (phase_ != Phase::off || preparing_) return;
  if (queue_.empty()) return show(false);
  VisitorArrival arrival = std::move(queue_.front());
  queue_.pop_front();
  area_ = arrival.area;
  unit_ = Prefs::unitFor(arrival.size);
  petX_ = arrival.petX;
  const size_t take = std::min<size_t>(MAX_GUESTS, arrival.visitors.size());
  // With 5 visitors, 2 walk now and 3 go back to the front of the queue, then 2 of those, then 1.
  if (arrival.visitors.size() > take) {
    // The rest come next, before anyone who arrived later.
    VisitorArrival rest = arrival;
    rest.visitors.erase(rest.visitors.begin(), rest.visitors.begin() + long(take));
    queue_.push_front(std::move(rest));
  }
  const std::vector<VisitRecord> group(arrival.visitors.begin(),
                                       arrival.visitors.begin() + long(take));
  stayMs_ = stayMsFor(group, loop_.wallMs());

  guests_.clear();
  std::vector<std::pair<quint64, actor::LookSource>> loads;
  for (const VisitRecord& v : group) {
    auto g = std::make_unique<Guest>();
    // Ids come from a counter that is never reset, so callbacks find their guest by id even after
    // the list has changed.
    g->id = ++nextGuest_;
    g->visit = v;
    if (v.pet)
      if (std::optional<actor::LookSource> source = actor::LookSource::of(*v.pet))
        loads.emplace_back(g->id, *source);
    guests_.push_back(std::move(g));
  }
  preparing_ = true;
  const quint64 serial = ++serial_;
  // waiting_ counts the pending loads. A group with no pet looks starts at once through prepared.
  waiting_ = int(loads.size());
  if (loads.empty()) return prepared(serial);
  const double dpr = dprAt(area_);
  for (const auto& [id, source] : loads) {
    looks_.load(source, dpr, this, [this, serial, id](const actor::LookResult& r) {
      // A load that belongs to an earlier group or to a revoked session is ignored.
      if (serial != serial_) return;
      Guest* g = guestById(id);
      if (!g || !r.look) {
        // Without its look the guest comes as an avatar bubble.
        if (--waiting_ == 0) prepared(serial);
        return;
      }
      g->actor.setLook(*r.look);
      g->drawn = true;
      // A look without outfits is complete; otherwise the count goes down only after the outfit
      // pictures arrive.
      if (r.look->equipped.empty()) {
        if (--waiting_ == 0) prepared(serial);
        return;
      }
      // Its outfits come along, so they do not pop on halfway.
      looks_.loadOutfits(r.look->equipped, this,
                         [this, serial, id](const sprite::OutfitImages& pictures) {
                           if (serial != serial_) return;
                           if (Guest* g = guestById(id)) {
                             actor::Look look = g->actor.look();
                             look.outfits = pictures;
                             g->actor.setLook(std::move(look));
                           }
                           if (--waiting_ == 0) prepared(serial);
                         });
    });
  }
}

// The centre of the work area picks the screen. If no screen is there, the window's ratio is used,
// and 1 if that is not positive.
double VisitorWindow::dprAt(const WorkArea& area) const {
  // The sheet for the monitor the guests walk on, not the one the hidden window last stood on.
  const QPoint middle(int(area.x + area.width / 2), int(area.y + area.height / 2));
  if (const QScreen* screen = QGuiApplication::screenAt(middle);
      screen && screen->devicePixelRatio() > 0)
    return screen->devicePixelRatio();
  return window_ && window_->devicePixelRatioF() > 0 ? window_->devicePixelRatioF() : 1;
}

void VisitorWindow::prepared(quint64 serial) {
  // A stale serial, or a second call after the start, does nothing.
  if (serial != serial_ || !preparing_) return;
  preparing_ = false;
  start();
}

void VisitorWindow::start() {
  const Route route = routeFor(area_, petX_, boxOf(0).w);
  dir_ = route.dir;
  exitX_ = route.exitX;
  targetX_ = route.targetX;
  // The window starts off screen at the exit and walks toward targetX_.
  winX_ = exitX_;
  winY_ = area_.y + area_.height - WIN_H;
  mover_.move(winX_, winY_, true);
  show(true);
  phase_ = Phase::in;
  phaseStart_ = double(loop_.nowMs());
  for (auto& g : guests_) {
    g->actor.face(dir_);
    // Resetting happyUntil stops a happy play left over from an earlier group.
    g->happyUntil = 0;
  }
  renderTags();
  if (stage_) stage_->update();
  pacer_.start();
}

// --- Each display frame

void VisitorWindow::frame(qint64 nowMs) {
  const double now = double(nowMs);
  switch (phase_) {
    case Phase::in:
    case Phase::out:
      walk(now);
      break;
    case Phase::stay:
      // The stay is timed on the wall clock, and the guests never leave while the card is open.
      if (loop_.wallMs() >= stayUntil_ && !card_.shown()) leave(now);
      break;
    case Phase::off:
      break;
  }
  // A group that left during this frame is not drawn or scheduled again.
  if (phase_ == Phase::off) return;  // nobody on screen: no more frames until the next group
  draw(now);
  reportHits();
  pacer_.schedule(false);
}

actor::Pace VisitorWindow::pace() const {
  if (phase_ == Phase::in || phase_ == Phase::out) return actor::Pace{0, false};
  // Standing: frames change every 170 ms; the end of the stay and of a happy play are checked
  // on the way.
  return actor::Pace{phase_ == Phase::stay ? 40 : 1000, false};
}

void VisitorWindow::walk(double now) {
  const double goal = phase_ == Phase::in ? targetX_ : exitX_;
  const double left = goal - winX_;
  // Snapping once within one step keeps the window from overshooting. At 1.3 px per frame, walking
  // from 1924 to 1255 takes about 515 frames.
  if (std::abs(left) <= WALK_SPEED) {
    winX_ = goal;
    mover_.move(winX_, winY_, true);
    if (phase_ == Phase::in) {
      arrived(now);
    } else {
      gone();
    }
    return;
  }
  winX_ += left > 0 ? WALK_SPEED : -WALK_SPEED;
  // Walking out, every frame: the window must not linger on screen.
  mover_.move(winX_, winY_, phase_ == Phase::out);
}

void VisitorWindow::arrived(double now) {
  phase_ = Phase::stay;
  // stayUntil_ is on the wall clock, like the check in frame; showCard can push it later.
  stayUntil_ = loop_.wallMs() + qint64(stayMs_);
  phaseStart_ = now;
  for (auto& g : guests_) {
    // Every guest plays happy on arrival, timed from this frame.
    g->happyFrom = now;
    g->happyUntil = now + HAPPY_MS;
  }
  // The greet event carries the window's centre x in screen coordinates.
  native_.emitEvent(event::kVisitorGreet, QJsonObject{{"x", winX_ + WIN_W / 2}});
  renderTags();
}

void VisitorWindow::leave(double now) {
  phase_ = Phase::out;
  phaseStart_ = now;
  // Faces the exit from the current position, which after toNewFloor can lie on either side.
  dir_ = exitX_ >= winX_ ? 1 : -1;
  for (auto& g : guests_) g->actor.face(dir_);
  // Tags go while walking out; renderTags shows name tags only during the stay.
  tags_.clear();
}

void VisitorWindow::gone() {
  phase_ = Phase::off;
  guests_.clear();
  card_.hide();
  tags_.clear();
  show(false);
  reportHits();
  if (stage_) stage_->update();
  // Starts the next queued group, or hides the window if the queue is empty.
  next();
}

// --- Drawing, tags and the mouse

actor::BoxGeometry VisitorWindow::boxOf(size_t index) const {
  // One guest stands centred; with two, index 0 stands on the left and index 1 on the right.
  if (guests_.size() < 2) return actor::BoxGeometry::centred(unit_, WIN_W, WIN_H);
  return actor::BoxGeometry::beside(unit_, WIN_W, WIN_H, index == 0 ? -1 : 1);
}

void VisitorWindow::draw(double now) {
  const bool walking = phase_ == Phase::in || phase_ == Phase::out;
  for (size_t i = 0; i < guests_.size(); ++i) {
    Guest& g = *guests_[i];
    if (!g.drawn) continue;
    // Walking plays walk, a guest within its happy time plays happy from happyFrom, and otherwise
    // it plays idle from the phase's start.
    QString key = QStringLiteral("idle");
    double from = phaseStart_;
    if (walking) {
      key = QStringLiteral("walk");
    } else if (now < g.happyUntil) {
      key = QStringLiteral("happy");
      from = g.happyFrom;
    }
    // A play restarts only when its key or start time changes, so its frames keep their timing
    // across frames.
    if (g.actor.play().key != key || g.actor.playStart() != from)
      g.actor.startPlay(engine::resolve(nullptr, g.actor.look().actions, key, 0), from,
                        actor::FramePace{FRAME_MS, FRAME_MS});
    const actor::BoxGeometry box = boxOf(i);
    const std::optional<QRegion> changed = g.actor.update(now, &box);
    // Only the region the actor reports as changed is repainted.
    if (changed && !changed->isEmpty() && stage_) stage_->update(*changed);
  }
}

void VisitorWindow::paint(QPainter& p) const {
  for (const auto& g : guests_)
    if (g->drawn) g->actor.paint(p);
}

namespace {

std::optional<QRectF> rectFrom(const QJsonValue& v) {
  const QJsonObject o = v.toObject();
  const QRectF r(o.value(QLatin1String("x")).toDouble(), o.value(QLatin1String("y")).toDouble(),
                 o.value(QLatin1String("w")).toDouble(), o.value(QLatin1String("h")).toDouble());
  // A missing field reads as 0, so a rectangle lacking w or h is rejected.
  if (!std::isfinite(r.x()) || !std::isfinite(r.y()) || !std::isfinite(r.width()) ||
      !std::isfinite(r.height()) || r.width() <= 0 || r.height() <= 0)
    return std::nullopt;
  return r;
}

}  // namespace

void VisitorWindow::petPlace(const QJsonValue& payload) {
  // Pet places are kept only while a group is on screen; show(false) clears them.
  if (phase_ == Phase::off) return;  // told only while guests are on screen
  const QJsonObject o = payload.toObject();
  petBox_ = rectFrom(o.value(QLatin1String("pet")));
  petViews_.clear();
  for (const QJsonValue& v : o.value(QLatin1String("views")).toArray())
    if (const std::optional<QRectF> r = rectFrom(v); r && petViews_.size() < 8)
      petViews_.push_back(*r);
  petAway_ = o.value(QLatin1String("away")).toBool();
  if (phase_ == Phase::in && petAway_ && !guests_.empty()) {
    // Nobody to stand beside but the trip note: beside it, not over it.
    std::vector<std::pair<double, double>> keepOff;
    for (const QRectF& r : petViews_) keepOff.emplace_back(r.left(), r.right());
    const actor::BoxGeometry first = boxOf(0), last = boxOf(guests_.size() - 1);
    // While walking in, the stop moves to the nearest spot where all boxes, from the first box's
    // left edge to the last box's right edge, clear every view.
    targetX_ = clearOf(targetX_, first.x, last.x + last.w, keepOff, area_);
  }
  reportHits();
}

std::vector<QRectF> VisitorWindow::petViewsHere() const {
  std::vector<QRectF> out;
  // Screen rectangles become window coordinates by subtracting the window's position.
  for (const QRectF& r : petViews_) out.push_back(r.translated(-winX_, -winY_));
  return out;
}

std::vector<QRectF> VisitorWindow::petHoles() const {
  std::vector<QRectF> out = petViewsHere();
  if (petBox_) out.push_back(petBox_->translated(-winX_, -winY_));
  return out;
}

void VisitorWindow::reportHits() {
  // The tags move away from the pet's views before their rectangles are collected below.
  tags_.giveWay(petViewsHere());
  QRegion holes;
  for (const QRectF& r : petHoles()) holes += r.toAlignedRect();
  std::vector<QRectF> mine;
  // Guest boxes are clickable only during the stay, matching pressAt; undrawn guests have no box.
  if (phase_ == Phase::stay)
    for (size_t i = 0; i < guests_.size(); ++i)
      if (guests_[i]->drawn) {
        const HitRect b = boxOf(i).hitRect(0);
        mine.emplace_back(b.x, b.y, b.w, b.h);
      }
  for (const QRectF& r : tags_.hitRects()) mine.push_back(r);
  std::vector<HitRect> own;
  for (const QRectF& r : mine) {
    if (holes.isEmpty() || !holes.intersects(r.toAlignedRect())) {
      own.push_back(HitRect{r.x(), r.y(), r.width(), r.height()});
      continue;
    }
    // A rectangle overlapping a hole is split into the parts outside it. A 100 × 100 box at (0,0)
    // with a hole at (50,0,50,50) reports (0,0,50,50) and (0,50,100,50).
    for (const QRect& part : QRegion(r.toAlignedRect()) - holes)
      own.push_back(
          HitRect{double(part.x()), double(part.y()), double(part.width()), double(part.height())});
  }
  hits_.report(std::move(own));
}

void VisitorWindow::renderTags() {
  std::vector<TagSpec> specs;
  for (size_t i = 0; i < guests_.size(); ++i) {
    const Guest& g = *guests_[i];
    const actor::BoxGeometry box = boxOf(i);
    TagSpec t;
    t.guest = int(i);
    t.centreX = box.x + box.w / 2;
    if (guests_.size() > 1) {
      // An avatar bubble stands at the feet, beside the other guest's box: it keeps to its half.
      t.spanLeft = i == 0 ? 0 : WIN_W / 2 + 1;
      t.spanRight = i == 0 ? WIN_W / 2 - 1 : WIN_W;
    }
    if (!g.drawn) {
      // Avatar bubbles show while walking in and during the stay; name tags show only during the
      // stay.
      if (phase_ != Phase::in && phase_ != Phase::stay) continue;
      t.avatar = true;
      t.name = g.visit.visitor.nickname;
      t.line = avatarLine(g.visit);
      t.avatarUrl = g.visit.visitor.avatar;
      t.bottom = WIN_H - 8;
    } else {
      if (phase_ != Phase::stay) continue;
      t.name = g.visit.pet ? g.visit.pet->name : g.visit.visitor.nickname;
      t.line = nameTagPhrase(g.visit);
      t.nick = g.visit.visitor.nickname;
      // A name tag stands 10 px above its box; an avatar bubble sits near the window's bottom.
      t.bottom = box.y - 10;
    }
    specs.push_back(t);
  }
  tags_.render(specs);
}

void VisitorWindow::pressAt(QPointF at) {
  if (phase_ != Phase::stay) return;
  // Where the pet lies the click is its own (a press can come before the window system knows).
  for (const QRectF& hole : petHoles())
    if (hole.contains(at)) return;
  for (size_t i = 0; i < guests_.size(); ++i) {
    if (!guests_[i]->drawn) continue;
    const actor::BoxGeometry b = boxOf(i);
    // The x test is within the box, and the y test has no lower bound, so anywhere below the box
    // top counts.
    if (at.x() >= b.x && at.x() <= b.x + b.w && at.y() >= b.y) return showCard(i);
  }
}

void VisitorWindow::showCard(size_t index) {
  if (index >= guests_.size()) return;
  // The card is placed above this guest's box height.
  card_.show(guests_[index]->id, boxOf(index).h);
  // The guests wait for the user: at least a while more, and as long as the card is open.
  stayUntil_ = std::max(stayUntil_, loop_.wallMs() + qint64(CARD_STAY_MS));
  reportHits();
}

void VisitorWindow::happy(quint64 guest, double now) {
  // A guest that is already gone is ignored.
  if (Guest* g = guestById(guest)) {
    g->happyFrom = now;
    g->happyUntil = now + HAPPY_MS;
  }
}

void VisitorWindow::show(bool visible) {
  // Repeated calls do nothing, so native show and the presence event happen only on a change.
  if (shown_ == visible) return;
  shown_ = visible;
  // Styled when first shown: most starts see no guest, and the parsed sheet with its
  // per-widget rules is some 160 KB.
  if (visible && window_ && !styled_) {
    window_->setStyleSheet(style::petViewsStyleSheet() + style::visitorStyleSheet());
    styled_ = true;
  }
  // The native window is shown or hidden before the presence event goes out.
  native_.visitorShow(visible);
  if (!visible) {
    petBox_.reset();
    petViews_.clear();
    petAway_ = false;
  }
  native_.emitEvent(event::kVisitorPresent, QJsonObject{{"present", visible}});
}

VisitorWindow::Guest* VisitorWindow::guestById(quint64 id) const {
  // A linear search, over at most MAX_GUESTS guests. It returns null once the group is cleared.
  for (const auto& g : guests_)
    if (g->id == id) return g.get();
  return nullptr;
}

const VisitRecord* VisitorWindow::visitOf(quint64 guest) const {
  const Guest* g = guestById(guest);
  // The card reads the guest's own record, so clearing phrases in it shows on the next build.
  return g ? &g->visit : nullptr;
}

bool VisitorWindow::drawn(quint64 guest) const {
  const Guest* g = guestById(guest);
  // An unknown guest counts as not drawn, so the card offers no pat or flower.
  return g && g->drawn;
}

}  // namespace kv
