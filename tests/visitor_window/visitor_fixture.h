#pragma once
// The visitor window as the program builds it: over the pet's bridge, service client and
// picture cache, with arrivals sent as the pet window sends them. Guests with a pet wear the
// Shiba: the template sheet's first 20 frames, served as a pet's own sheet, unless told otherwise.

#include <QBuffer>
#include <QJsonArray>
#include <QMouseEvent>

#include "tests/support/parts_fixture.h"
#include "ui/actor/template_pet.h"
#include "ui/sprite/sheet.h"
#include "ui/visitor-window/visitor_window.h"

namespace kv::test {

inline const QString kShibaSheet = QStringLiteral("https://img.kivomi.example/visitors/shiba.png");

// A pet's own sheet holds 20 frames in a row: the template's first 20.
inline QByteArray shibaSheet() {
  const QImage full(kTemplateUrl);
  const int cell = full.width() / sprite::TEMPLATE_FRAMES;
  QByteArray bytes;
  QBuffer buf(&bytes);
  buf.open(QIODevice::WriteOnly);
  full.copy(0, 0, cell * 20, full.height()).save(&buf, "PNG");
  return bytes;
}

inline QJsonObject templateManifest() {
  QJsonObject actions;
  for (const auto& [key, frames] : TEMPLATE_ACTIONS) {
    QJsonArray list;
    for (int f : frames)
      if (f < 20) list.append(f);
    if (!list.isEmpty()) actions.insert(key, list);
  }
  return QJsonObject{{"actions", actions}};
}

// A visitor: with `petName` a pet with a look at `sheet` (empty: a pet without a manifest).
inline QJsonObject visitor(int uid, const QString& nickname, const QString& petName = {},
                           const QString& kind = QStringLiteral("home"),
                           const QString& sheet = kShibaSheet) {
  QJsonObject v{{"kind", kind},
                {"at", 1790000000},
                {"target_pet_name", "团子"},
                {"visitor", QJsonObject{{"user_id", uid}, {"nickname", nickname}, {"avatar", ""}}}};
  if (petName.isEmpty()) {
    v.insert("pet", QJsonValue());
  } else {
    const QJsonObject sprite = sheet.isEmpty()
                                   ? QJsonObject{}
                                   : QJsonObject{{"url", sheet}, {"manifest", templateManifest()}};
    v.insert("pet", QJsonObject{{"pet_id", uid + 100},
                                {"name", petName},
                                {"sprite", sprite},
                                {"equipped", QJsonObject{}}});
  }
  return v;
}

class VisitorFixture : public PartsFixture {
 public:
  using Phase = VisitorWindow::Phase;

  VisitorFixture() {
    visitorWin.resize(300, 300);
    pictures[kShibaSheet] = shibaSheet();
    guests = std::make_unique<VisitorWindow>(&visitorWin, parts->native, parts->api, parts->images,
                                             loop);
  }
  ~VisitorFixture() override { guests.reset(); }

  VisitorWindow& vw() { return *guests; }

  // Sends `visitor-arrive` as the pet window does, over a 1920 x 1040 work area.
  void arrive(const QJsonArray& visitors, double petX = 1500, QJsonObject area = {},
              const QString& size = QStringLiteral("medium")) {
    if (area.isEmpty()) area = areaJson(0, 0, 1920, 1040);
    parts->native.emitEvent(
        event::kVisitorArrive,
        QJsonObject{{"visitors", visitors}, {"area", area}, {"size", size}, {"petX", petX}});
    settleCalls();
  }

  // Moves time on until the phase is `want`, at most `limitMs`; false when it never came.
  bool runUntil(Phase want, qint64 limitMs = 120000) {
    for (qint64 t = 0; t < limitMs; t += 16) {
      if (vw().phase() == want) return true;
      loop.advance(16);
    }
    return vw().phase() == want;
  }

  // The nicknames of the guests on screen.
  QStringList onScreen() const {
    QStringList out;
    for (const auto& g : guests->guests()) out << g->visit.visitor.nickname;
    return out;
  }

  std::vector<QJsonObject> callsOf(const QString& cmd) const {
    std::vector<QJsonObject> out;
    for (const auto& c : bridge.callsOf(cmd)) out.push_back(c.args);
    return out;
  }
  // The last list sent with visitor_hit_rects.
  std::vector<QRect> lastHits() const {
    std::vector<QRect> out;
    const auto calls = bridge.callsOf("visitor_hit_rects");
    if (calls.empty()) return out;
    for (const QJsonValue& r : calls.back().args.value("rects").toArray()) {
      const QJsonObject o = r.toObject();
      out.emplace_back(o.value("x").toInt(), o.value("y").toInt(), o.value("w").toInt(),
                       o.value("h").toInt());
    }
    return out;
  }
  std::optional<bool> lastShow() const {
    const auto calls = bridge.callsOf("visitor_show");
    if (calls.empty()) return std::nullopt;
    return calls.back().args.value("visible").toBool();
  }

  // Texts of the visitor card on show: lines and buttons.
  QStringList vcardTexts() {
    QStringList out;
    if (!vw().card().shown()) return out;
    QCoreApplication::processEvents();
    QFrame* card = vw().card().frame();
    for (QWidget* w : card->findChildren<QWidget*>()) {
      if (!w->isVisibleTo(card)) continue;
      if (auto* t = dynamic_cast<kv::views::TextLine*>(w)) out << t->full();
      if (auto* b = qobject_cast<QPushButton*>(w)) out << b->text();
    }
    return out;
  }
  void clickVcard(const QString& text) {
    QFrame* card = vw().card().frame();
    for (auto* b : card->findChildren<QPushButton*>())
      if (b->text() == text && b->isVisibleTo(card)) {
        b->click();
        settleCalls();
        return;
      }
    ADD_FAILURE() << "no button " << text.toStdString();
  }
  // A left click at a window point of the stage, as the window would deliver it.
  void clickStage(QPointF at) {
    QMouseEvent press(QEvent::MouseButtonPress, at, visitorWin.mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(vw().stage(), &press);
    settleCalls();
  }
  void clickTag(int index) {
    const auto tags = vw().tags().shown();
    ASSERT_LT(size_t(index), tags.size());
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(tags[size_t(index)], &release);
    settleCalls();
  }

  QWidget visitorWin;
  std::unique_ptr<VisitorWindow> guests;
};

}  // namespace kv::test
