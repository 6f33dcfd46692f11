#pragma once
// The tags over the guests: a name tag over a drawn guest, an avatar bubble for a guest without
// a look. Window-relative; they move with the window. A click on a tag names its guest.

#include <QFrame>
#include <QObject>
#include <QPointer>
#include <QString>
#include <vector>

#include "ui/actor/hit_reporter.h"
#include "ui/sprite/image_loader.h"
class QLabel;
class QWidget;

namespace kv::visitor {

struct TagSpec {
  int guest = 0;        // index among the guests on screen
  bool avatar = false;  // an avatar bubble, else a name tag
  QString name;         // bold: the nickname (avatar bubble) or the pet's name (name tag)
  QString line;         // the grey line (avatar bubble) or the words after the pet's name
  QString nick;         // a name tag's nickname, after " · "
  QString avatarUrl;
  double centreX = 0;  // window x the tag is centred on
  double bottom = 0;   // window y of the tag's bottom
  // The stretch of the window an avatar bubble keeps within; right 0: the whole. Name tags
  // share the width with a name tag beside them.
  double spanLeft = 0, spanRight = 0;
};

class VisitorTags final : public QObject, public actor::HitSource {
  Q_OBJECT

 public:
  static constexpr int AVATAR_PX = 30;
  static constexpr int AVATAR_MAX_W = 200;
  static constexpr int SIDE_GAP = 2;  // a tag keeps this far from the window's sides
  static constexpr int TAG_GAP = 4;   // between two tags side by side
  static constexpr int NICK_GAP = 4;  // between the words and " · " with the nickname

  VisitorTags(QWidget* window, sprite::ImageLoader& images, double windowW);
  ~VisitorTags() override;

  // Replaces the tags shown.
  void render(const std::vector<TagSpec>& tags);
  void clear();

  std::vector<QRectF> hitRects() const override;
  // A tag over any of `keepOff` (window pixels: the pet's bubble or card) hides until it is
  // clear again.
  void giveWay(const std::vector<QRectF>& keepOff);
  // The tags on show, in guest order.
  std::vector<QFrame*> shown() const;

 signals:
  void clicked(int guest);

 private:
  QFrame* avatarBubble(const TagSpec& t);
  QFrame* nameTag(const TagSpec& t);
  // Narrows a name tag to at most `width`: the words between the names give way first, then
  // the longer of the pet's name and the nickname.
  static void fitNameTag(QFrame* tag, int width);
  void loadAvatar(QLabel* pic, const QString& url);

  QWidget* window_;
  sprite::ImageLoader& images_;
  double windowW_;
  std::vector<QPointer<QFrame>> tags_;
};

}  // namespace kv::visitor
