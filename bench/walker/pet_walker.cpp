// The real program with its pet kept walking, for the walking CPU figure; or with two visitors
// kept walking in beside the resting pet, for theirs.
#include <QApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <string_view>

#include "app/pet_process.h"
#include "common/bridge_names.h"
#include "native/windows/desktop_hints.h"
#include "ui/actor/template_pet.h"
#include "ui/sprite/sheet.h"
#include "ui/style/style.h"

namespace {

// Two friends' pets in the template's look, walking in from the edge nearer the middle of the
// work area: the longest way in there is.
QJsonObject twoVisitors(const kv::WorkArea& area, qint64 wallMs) {
  QJsonObject actions;
  for (const auto& [key, frames] : kv::TEMPLATE_ACTIONS) {
    QJsonArray list;
    for (int f : frames) list.append(f);
    actions.insert(key, list);
  }
  // A frame's anchor for each of the template's frames: the sheet is read as that many cells.
  QJsonArray anchors;
  for (int i = 0; i < kv::sprite::TEMPLATE_FRAMES; ++i)
    anchors.append(QJsonObject{{"x", 46}, {"y", i < 18 ? 8 : 20}});
  const QJsonObject sprite{{"url", kv::kTemplateUrl},
                           {"manifest", QJsonObject{{"actions", actions}, {"anchors", anchors}}}};
  QJsonArray visitors;
  for (int i = 1; i <= 2; ++i) {
    visitors.append(QJsonObject{
        {"kind", "home"},
        {"at", double(wallMs / 1000)},
        {"target_pet_name", "团子"},
        {"visitor",
         QJsonObject{
             {"user_id", i}, {"nickname", QStringLiteral("访客%1").arg(i)}, {"avatar", ""}}},
        {"pet", QJsonObject{{"pet_id", 100 + i},
                            {"name", QStringLiteral("小客%1").arg(i)},
                            {"sprite", sprite},
                            {"equipped", QJsonObject{}}}}});
  }
  return QJsonObject{{"visitors", visitors},
                     {"area", kv::toJson(area)},
                     {"size", "medium"},
                     {"petX", area.x + area.width / 2}};
}

}  // namespace

// --moves=qt|quiet|muted: how the window shell moves the walking pet, for comparing the
// platform's own ways of moving in one run (muted, all of them, is what the program does).
// --visitors: the pet keeps to itself while two visitors walk in beside it, over and over: as
// soon as they have arrived they vanish (as on a revocation) and the next two set off.
int main(int argc, char** argv) {
  Q_INIT_RESOURCE(assets);
  bool visitors = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a == "--moves=qt") kv::desktop::usePlatformMoves(false);
    if (a == "--moves=quiet") kv::desktop::usePlatformMoves(true, false);
    if (a == "--visitors") visitors = true;
  }
  kv::prepareProcessEnvironment();
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  kv::style::useChineseDefaultFont();  // as the program does: no second family for its texts
  auto guard = kv::InstanceGuard::claim(kv::InstanceGuard::productKey());
  if (!guard) return 0;
  kv::QtLoop loop;
  kv::Host host(loop, std::move(guard));
  host.createWindows();
  host.setup();
  kv::PetProcess process(host, loop);
  process.parts.boot();
  if (visitors) {
    auto arrive = [&] {
      process.parts.native.emitEvent(kv::event::kVisitorArrive,
                                     twoVisitors(process.pet.state().area, loop.wallMs()));
    };
    // Woken by their greeting, not by polling: nothing else runs beside their walk.
    process.parts.native.listen(kv::event::kVisitorGreet, &app, [&](const QJsonValue&) {
      loop.after(0, [&] {
        process.visitor.revoke();
        arrive();
      });
    });
    loop.after(1000, arrive);
    return app.exec();
  }
  // Whenever it stops (time over, range end), set off again.
  std::function<void()> keepWalking = [&] {
    if (process.pet.state().mode != kv::PetMode::walk) process.pet.startWalk();
    loop.after(500, keepWalking);
  };
  loop.after(1000, keepWalking);
  return app.exec();
}
