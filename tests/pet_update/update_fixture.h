#pragma once
// The pet as the program assembles it, with the native updater's answers and events at hand.

#include <QJsonObject>

#include "tests/support/parts_fixture.h"

namespace kv::test {

inline QJsonObject updateJson(const QString& version, const QString& notes = {}) {
  return QJsonObject{{"version", version}, {"notes", notes}, {"current", "1.0.0"}};
}

class UpdateFixture : public PartsFixture {
 public:
  PetUpdate& offer() { return parts->update; }

  void available(const QJsonObject& info) {
    bridge.emitEvent("update-available", info);
    settleCalls();
  }
  void ready(const QJsonObject& info) {
    bridge.emitEvent("update-ready", info);
    settleCalls();
  }
  // A session whose minimum version is above the running 1.0.0.
  void serveMinimum(const QString& minimum) {
    serve("session", QJsonObject{{"poll_seconds", 10}, {"min_version", minimum}});
  }
  QString trayUpdate() const { return lastTray().value("update").toString(); }
  bool signShown() { return views().bubbleClass() == "bubble sign" && views().bubbleShown(); }
  bool cardHas(const QString& text) { return cardTexts().contains(text); }
};

}  // namespace kv::test
