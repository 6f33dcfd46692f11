// Commands of the pet and visitor windows. Positions cross the bridge in logical pixels: the
// physical value divided by the scale factor of the window or monitor it belongs to.

#include <QJsonArray>
#include <QRectF>
#include <algorithm>

#include "native/windows/window_manager.h"

namespace kv {

namespace {
// Failure texts sent over the bridge, each used where its shell or pointer query comes back empty.
const QString kNoPet = QStringLiteral("宠物窗口不存在");
const QString kNoVisitor = QStringLiteral("来访窗口不存在");
const QString kNoMonitor = QStringLiteral("找不到显示器");
const QString kNoCursor = QStringLiteral("取不到光标位置");
const QString kNoPosition = QStringLiteral("取不到窗口位置");

// An empty text from the shell means success; any other text becomes the reply's failure.
void answer(const Reply& r, const QString& err) { err.isEmpty() ? r.ok() : r.fail(err); }
}  // namespace

// poller_ and keeper_ hold references to *shell_ and *pointer_, which works only because the
// header declares shell_ and pointer_ before them, so those are built first.
WindowManager::WindowManager(const NativeContext& ctx, std::unique_ptr<WindowShell> shell,
                             std::unique_ptr<PointerSource> pointer)
    : ctx_(ctx),
      shell_(std::move(shell)),
      pointer_(std::move(pointer)),
      poller_(*shell_, *pointer_, ctx.state, ctx.bridge, ctx.loop),
      keeper_(*shell_, ctx.loop) {}

WindowManager::~WindowManager() = default;

// Each lambda keeps `this` or references to the shell and the shared state, so these commands may
// only run while this manager lives.
void WindowManager::registerCommands() {
  Bridge& b = ctx_.bridge;
  WindowShell& sh = *shell_;
  PetState& st = ctx_.state;

  b.add(cmd::kPetWorkArea, {}, [&sh](const QJsonObject&, const Reply& r) {
    if (!sh.exists(Which::Pet)) return r.fail(kNoPet);
    std::optional<Monitor> m = sh.monitorOf(Which::Pet);
    // A pet that the system places on no monitor falls back to the primary monitor before the
    // command fails.
    if (!m) m = sh.primaryMonitor();
    if (!m) return r.fail(kNoMonitor);
    r.ok(toJson(workAreaOf(*m)));
  });

  b.add(cmd::kMonitorAreaAt, {{"x", Arg::Number}, {"y", Arg::Number}},
        [&sh](const QJsonObject& a, const Reply& r) {
          const auto list = sh.monitors();
          const auto area =
              list ? monitorAreaAt(*list, a.value("x").toDouble(), a.value("y").toDouble())
                   : std::nullopt;
          // A point on no monitor is not an error: the reply succeeds with a null value.
          r.ok(area ? QJsonValue(toJson(*area)) : QJsonValue());
        });

  // x and y arrive in logical pixels and leave multiplied by the chosen scale, so x=100 at scale
  // 1.5 lands on physical 150.
  for (const Which w : {Which::Pet, Which::Visitor}) {
    const QString name = w == Which::Pet ? cmd::kPetMove : cmd::kVisitorMove;
    b.add(name, {{"x", Arg::Number}, {"y", Arg::Number}},
          [this, &sh, &st, w](const QJsonObject& a, const Reply& r) {
            if (!sh.exists(w)) return r.fail(w == Which::Pet ? kNoPet : kNoVisitor);
            const double x = a.value("x").toDouble(), y = a.value("y").toDouble();
            const std::vector<Monitor> list = sh.monitors().value_or(std::vector<Monitor>{});
            // A dragged pet is placed relative to the pointer, in its monitor's units.
            std::optional<Monitor> carrying;
            if (w == Which::Pet && st.dragging) {
              if (const auto c = pointer_->cursor())
                carrying = monitorAtPhysical(list, PhysPoint{double(c->x), double(c->y)});
            }
            // An unknown scale counts as 1, and the 0.01 floor keeps the division below from
            // reaching zero or going negative.
            const double own = std::max(sh.scaleFactor(w).value_or(1), 0.01);
            const PhysSize size = sh.innerSize(w).value_or(PhysSize{});
            // For example, a 300x300 physical window at scale 1.5 gives a 200x200 logical
            // rectangle, which is what placementScale receives.
            const QRectF logical(x, y, size.w / own, size.h / own);
            const double scale = placementScale(logical, list, sh.monitorOf(w), own, carrying);
            answer(r, sh.moveTo(w, PhysPoint{x * scale, y * scale}));
            poller_.changed();
          });
  }

  b.add(cmd::kPetPosition, {}, [&sh](const QJsonObject&, const Reply& r) {
    if (!sh.exists(Which::Pet)) return r.fail(kNoPet);
    const auto pos = sh.outerPosition(Which::Pet);
    const auto scale = sh.scaleFactor(Which::Pet);
    // Measured from a zero origin, relativeCursor only converts the pet's physical outer position
    // to logical pixels; a missing position or scale gives nullopt and the command fails.
    const auto p = pos && scale ? relativeCursor(*pos, PhysPoint{}, *scale) : std::nullopt;
    if (!p) return r.fail(kNoPosition);
    r.ok(toJson(*p));
  });

  b.add(cmd::kPetCursor, {}, [this](const QJsonObject&, const Reply& r) {
    if (!shell_->exists(Which::Pet)) return r.fail(kNoPet);
    const auto c = pointer_->cursor();
    const auto pos = shell_->outerPosition(Which::Pet);
    const auto scale = shell_->scaleFactor(Which::Pet);
    // The pointer is taken relative to the pet's outer top-left and converted with the pet's
    // scale; a failure of any of the three queries gives kNoCursor.
    const auto p = c && pos && scale
                       ? relativeCursor(PhysPoint{double(c->x), double(c->y)}, *pos, *scale)
                       : std::nullopt;
    if (!p) return r.fail(kNoCursor);
    r.ok(toJson(*p));
  });

  b.add(cmd::kPetFocus, {}, [&sh](const QJsonObject&, const Reply& r) {
    if (!sh.exists(Which::Pet)) return r.fail(kNoPet);
    answer(r, sh.focus(Which::Pet));
  });

  b.add(cmd::kPetUnfocus, {}, [&sh](const QJsonObject&, const Reply& r) {
    if (!sh.exists(Which::Pet)) return r.fail(kNoPet);
    answer(r, sh.unfocus(Which::Pet));
  });

  b.add(cmd::kPetDrag, {{"active", Arg::Bool}}, [this, &st](const QJsonObject& a, const Reply& r) {
    // The pet's move command reads this flag to place the pet relative to the pointer, and the
    // poller is told of the change.
    st.dragging = a.value("active").toBool();
    poller_.changed();
    r.ok();
  });

  for (const Which w : {Which::Pet, Which::Visitor}) {
    const QString name = w == Which::Pet ? cmd::kPetHitRects : cmd::kVisitorHitRects;
    b.add(name, {{"rects", Arg::Array}},
          [this, &st, w, name](const QJsonObject& a, const Reply& r) {
            const QJsonArray raw = a.value("rects").toArray();
            // The rectangle count is checked against the raw array, so three elements that yield
            // two rectangles fail the whole command and the stored list stays as it was.
            std::vector<HitRect> rects = hitRectsFrom(raw);
            // A malformed element refuses the whole list rather than silently dropping a rectangle.
            if (qsizetype(rects.size()) != raw.size())
              return r.fail(Bridge::badArgumentText(name, QStringLiteral("rects")));
            (w == Which::Pet ? st.pet_hits : st.visitor_hits) = std::move(rects);
            poller_.changed();
            r.ok();
          });
  }

  b.add(cmd::kVisitorShow, {{"visible", Arg::Bool}}, [this](const QJsonObject& a, const Reply& r) {
    WindowShell& shell = *shell_;
    if (!shell.exists(Which::Visitor)) return r.fail(kNoVisitor);
    if (!a.value("visible").toBool()) return answer(r, shell.hide(Which::Visitor));
    if (const QString err = shell.show(Which::Visitor); !err.isEmpty()) return r.fail(err);
    // These calls run only after a successful show, and their results are not checked.
    shell.keepOnTop(Which::Visitor);
    // A window manager only honours the all-desktops wish reliably once the window is mapped.
    shell.showOnAllDesktops(Which::Visitor);
    shell.setIgnoreMouse(Which::Visitor, true);
    // The poller may not have seen the window hidden; its recorded state is stale now.
    poller_.forget(Which::Visitor);
    r.ok();
  });
}

void WindowManager::setupWindows() {
  for (const Which w : {Which::Pet, Which::Visitor}) {
    // Windows that do not exist are skipped without error; forget() drops what the poller had
    // recorded for the window.
    if (!shell_->exists(w)) continue;
    shell_->showOnAllDesktops(w);
    shell_->setIgnoreMouse(w, true);
    poller_.forget(w);
  }
}

void WindowManager::startPollers() {
  poller_.start();
  keeper_.start();
}

}  // namespace kv
