#pragma once
// The pet window's speech bubble and card: notice bubbles that shrink to a dot, the held
// badge, hints, the notice card with its actions and the chat quick view. Only one bubble
// and one card exist; newer content replaces older. Their rectangles join the window's
// clickable areas while shown.

#include <QLabel>
#include <QLineEdit>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <functional>
#include <optional>
#include <vector>

#include "common/loop.h"
#include "ui/actor/hit_reporter.h"
#include "ui/api/client.h"
#include "ui/pet-window/bubble_port.h"
#include "ui/pet-window/pet_notices.h"

class QFrame;
class QVBoxLayout;

namespace kv {

class PetWindow;
class PetPerch;

namespace views {

// A line of plain text (markup is never interpreted) that elides instead of overflowing;
// with lines 2 it wraps once and elides the second line. Control characters show as spaces
// and very long texts are cut at a character boundary before they are measured.
class TextLine final : public QLabel {
 public:
  explicit TextLine(const QString& text, QWidget* parent = nullptr, int lines = 1);
  void setLine(const QString& text);
  QString full() const { return full_; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return lines_ > 1; }
  int heightForWidth(int w) const override;
  // The text as painted in the current width (elided when it does not fit).
  QStringList shownLines() const { return shownLines(contentsRect().width()); }

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  QStringList shownLines(int width) const;
  QString full_;
  int lines_;
};

// Texts from the service or the user, made safe to measure and paint.
QString plain(const QString& text);

// The runs (start, length in UTF-16 units) of a text that are drawn as emoji, in the colour
// font rather than in another font's plain glyphs.
std::vector<std::pair<int, int>> emojiRuns(const QString& text);

// Gives the emoji runs of a line edit's text the colour font.
void colourEmoji(QLineEdit* field);

}  // namespace views

class PetBubbles final : public QObject, public BubblePort, public actor::HitSource {
  Q_OBJECT

 public:
  static constexpr int CARD_ROWS = 6;
  static constexpr int REPLY_LIMIT = 500;  // UTF-16 code units
  static constexpr int REPLY_NOTE_UNITS = 30;
  static constexpr qint64 SENT_MS = 1600, SEND_FAIL_MS = 2000, REPLIED_MS = 1800;
  static constexpr qint64 URL_FAIL_MS = 1800;
  static constexpr qint64 PERCH_PAUSE_MS = 60000;
  static constexpr double CARD_W = 230, WIDE_CARD_W = 250;
  static constexpr double BUBBLE_MIN_W = 170, BUBBLE_MAX_W = 220;
  static constexpr double BUBBLE_GAP = 16, BADGE_GAP = 10, CARD_GAP = 12, EDGE = 4;
  static constexpr int CHAT_LIST_MAX_H = 104;
  static const QStringList kQuick;

  // Questions to concerns built elsewhere; each may stay empty and then answers "none".
  struct Questions {
    std::function<bool()> forcedUpdate;     // a forced update is pending
    std::function<bool()> updateSignShown;  // the update sign is on show
    std::function<void()> hideUpdateSign;
    std::function<void()> openUpdateCard;
    // Bubbles of other concerns (need, visits, trip) take their own clicks: true when taken.
    std::function<bool()> otherBubbleClick;
    std::function<void()> trayChanged;  // the unread count changed by the card's actions
  };

  PetBubbles(PetWindow& pet, PetPerch& perch, PetNotices& notices, ApiClient& api);
  ~PetBubbles() override;

  Questions& questions() { return questions_; }

  // BubblePort
  void showBubble(const std::vector<Notice>& entries) override;
  void showHeldBadge() override;
  void showHint(const QString& text, qint64 ms = 0) override;
  void showBindHint(const QString& title, const QString& sub, const QString& button) override;
  void hideBubble() override;
  bool smallBubbleShown() const override;
  void showNoticeCard() override { showCard(notices_.pending()); }
  void hideCard() override;

  // The bubble's bottom `want` pixels above the window's bottom, kept on screen.
  void bubbleAt(double want);
  void fitBubble();
  void showCard(const std::vector<Notice>& entries);
  void placeCard();
  void showChat(const Notice& entry);
  void sendReply();
  void phoneChat();
  // A single tap on the pet: the card closes when shown, else the notice card opens.
  void tapped();
  void bubbleClicked();

  bool bubbleShown() const;
  bool cardShown() const;
  // The bubble's, then the card's bounding box in window pixels, each only when shown.
  std::vector<QRectF> shownRects() const;
  std::vector<QRectF> hitRects() const override { return shownRects(); }
  static QString timeText(double unixSeconds);
  static bool officialWeb(const QString& url);

  // For tests and screenshots.
  QWidget* bubbleView() const;
  QFrame* cardView() const { return card_; }
  QString bubbleClass() const;
  QString cardClass() const;
  QLineEdit* replyField() const { return reply_; }
  bool sending() const { return sending_; }
  std::optional<Notice> chatNotice() const { return chatNotice_; }
  double bubbleBottom() const { return bubbleBottom_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  enum class Kind { none, notice, badge, hint, bind };
  struct BubbleLook {
    QString cls, iconCls, icon, title, sub, text, button;
    qint64 count = 0;
  };
  void setBubble(Kind kind, const BubbleLook& look);
  void layoutBubble();
  void setBubbleTimer(qint64 ms, std::function<void()> fn);
  void shrink();
  bool forcedUpdate() const;
  bool updateSignShown() const;
  void hideUpdateSign();

  // Card content: each opening clears it and bumps the serial that late answers check.
  void clearCard(const QString& cls);
  void openCard();
  QWidget* header(const QString& icon, const QString& title, bool cross = true);
  void addRow(const QString& iconCls, const QString& icon, const QString& text, const QString& sub,
              std::function<void()> click, const QString& webUrl = {});
  QWidget* actionBar(const std::vector<std::pair<QString, std::function<void()>>>& buttons,
                     const QString& ghost = {}, std::function<void()> ghostClick = {});
  QWidget* note(const QString& text, const QString& cls = QStringLiteral("chat-note"));
  void flashHeader(const QString& text, qint64 hideAfter, QStringList closeIds);
  void hideCardLater(qint64 ms, bool chatOnly);

  void openWeb(const QString& url);
  void readAll();
  void openEntryOnPhone(const Notice& entry);
  void dndHour();
  void renderChat(const Notice& entry, const ChatRecent& chat);
  void chatFailed(const QString& message);
  void failReply(const QString& text);
  void quickPhrase(const QString& phrase);
  void askFocus();
  void changed();

  PetWindow& pet_;
  PetPerch& perch_;
  PetNotices& notices_;
  ApiClient& api_;
  Loop& loop_;
  Questions questions_;

  // Bubble: a transparent holder with the box, its tail and the count badge.
  QPointer<QWidget> bubble_;
  QFrame* box_ = nullptr;
  QLabel* icon_ = nullptr;
  views::TextLine* title_ = nullptr;
  views::TextLine* sub_ = nullptr;
  views::TextLine* text_ = nullptr;
  QLabel* button_ = nullptr;
  QLabel* badge_ = nullptr;
  QWidget* tail_ = nullptr;
  Kind kind_ = Kind::none;
  TimerId bubbleTimer_ = 0;
  double bubbleWant_ = 0;
  double bubbleBottom_ = 0;

  // Card.
  QPointer<QFrame> card_;
  QVBoxLayout* cardLayout_ = nullptr;
  quint64 cardSerial_ = 0;
  std::vector<Notice> cardEntries_;
  std::optional<Notice> chatNotice_;
  QString chatTarget_;
  QPointer<QLineEdit> reply_;
  QPointer<QWidget> replyRow_, actsRow_;
  QPointer<QLabel> replyError_;
  bool sending_ = false;
  bool composing_ = false;
};

}  // namespace kv
