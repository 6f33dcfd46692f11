#pragma once
// The notice card: the waiting entries as rows with their actions ("网页", open on the phone,
// all read, an hour of quiet), or the pet's state when nothing waits.

#include <QObject>
#include <QString>
#include <QStringList>
#include <vector>

#include "ui/api/notice_records.h"
#include "ui/pet-window/view_content.h"

namespace kv {

class ApiClient;
class ChatCard;
class PetNotices;
class PetViews;
class PetWindow;

class NoticeCard final : public QObject, public CardContent {
  Q_OBJECT

 public:
  static constexpr int ROWS = 6;
  static constexpr qint64 SENT_MS = 1600, SEND_FAIL_MS = 2000;
  static constexpr qint64 URL_FAIL_MS = 1800;
  static constexpr qint64 DND_MS = 3600 * 1000;

  NoticeCard(PetViews& views, PetWindow& pet, PetNotices& notices, ApiClient& api, ChatCard& chat);

  ViewKind kind() const override { return ViewKind::noticeCard; }

  // The card for `entries`, newest first: at most ROWS rows.
  void show(const std::vector<Notice>& entries);
  // The card with every waiting entry.
  void showAll();
  // What waits: a single chat opens its chat, anything else the card with every entry.
  void openPending();

  // Hours and minutes of a Unix time, local.
  static QString timeText(double unixSeconds);
  // An address on the official web site, which the card may open.
  static bool officialWeb(const QString& url);

 signals:
  // "勿扰 1 小时": do-not-disturb until that wall-clock time (ms); the card has closed.
  void dndAsked(double untilWallMs);

 private:
  void openWeb(const QString& url);
  void readAll();
  void openOnPhone(const Notice& entry);
  // The card shows only `text` and hides after `hideAfter` ms.
  void flash(const QString& text, qint64 hideAfter);

  PetViews& views_;
  PetWindow& pet_;
  PetNotices& notices_;
  ApiClient& api_;
  ChatCard& chat_;
};

}  // namespace kv
