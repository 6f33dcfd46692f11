#pragma once
// The chat quick view in the card: the last messages of a conversation, quick phrases and a
// reply line, or the way to the phone when replying from here is not possible.

#include <QLineEdit>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <optional>

#include "ui/api/notice_records.h"
#include "ui/pet-window/view_content.h"

class QWidget;

namespace kv {

class ApiClient;
class PetNotices;
class PetViews;
class PetWindow;
struct ChatRecent;

namespace views {
class CardBuilder;
class TextLine;
}  // namespace views

class ChatCard final : public QObject, public CardContent {
  Q_OBJECT

 public:
  static constexpr int REPLY_LIMIT = 500;  // UTF-16 code units
  static constexpr int REPLY_NOTE_UNITS = 30;
  static constexpr int LIST_MAX_H = 104;
  static constexpr qint64 SENT_MS = 1600, REPLIED_MS = 1800;
  static const QStringList kQuick;

  ChatCard(PetViews& views, PetWindow& pet, PetNotices& notices, ApiClient& api);

  ViewKind kind() const override { return ViewKind::chat; }
  void closed() override;

  // Opens the chat of a chat entry: "正在打开…", then the messages when they come.
  void show(const Notice& entry);
  void sendReply();
  // Sends the user to the chat on the phone.
  void phoneChat();

  QLineEdit* replyField() const { return reply_; }
  bool sending() const { return sending_; }
  std::optional<Notice> chatNotice() const { return chatNotice_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  // The card cleared for the chat; the reply line and its notes start afresh.
  views::CardBuilder* take();
  void render(const Notice& entry, const ChatRecent& chat);
  void addMessages(views::CardBuilder& card, const ChatRecent& chat, const QString& title);
  void addReplyRow(views::CardBuilder& card, const QString& title);
  void failed(const QString& message);
  void failReply(const QString& text);
  void quickPhrase(const QString& phrase);
  void hideLater(qint64 ms);
  void askFocus();

  PetViews& views_;
  PetWindow& pet_;
  PetNotices& notices_;
  ApiClient& api_;

  views::CardBuilder* card_ = nullptr;  // the views' card, once the chat had it
  std::optional<Notice> chatNotice_;
  QString chatTarget_;
  QPointer<QLineEdit> reply_;
  QPointer<QWidget> replyRow_, actsRow_;
  QPointer<views::TextLine> replyError_;
  bool sending_ = false;
  bool composing_ = false;
};

}  // namespace kv
