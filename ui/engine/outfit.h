#pragma once
// Frame geometry of the pixel-art pet and where an outfit item sits in a frame. Pure rules.

#include <QJsonValue>
#include <QString>
#include <map>
#include <optional>
#include <vector>

#include "ui/engine/choreo.h"

namespace kv::engine {

inline constexpr int FRAME_W = 64;  // sprite pixels
inline constexpr int FRAME_H = 56;
inline constexpr double OUTFIT_BASE = 16;  // side of an item at zoom 1
inline constexpr int FIT_STRIDE = 7;       // numbers per frame in the fit table

struct Anchor {
  double x = 0, y = 0;
};

struct SpriteManifest {
  ActionTable actions;
  std::vector<Anchor> anchors;
  std::optional<std::vector<double>> fit;
  int hdCols = 0;
};

struct SpriteLook {
  QString url, smallUrl, hdUrl;
  std::optional<SpriteManifest> manifest;
};

struct OutfitItem {
  QString imageUrl;
  double dx = 0, dy = 0, scale = 1;
};

// Slot ("head", "neck", "back") -> item.
using Equipped = std::map<QString, OutfitItem>;

struct OutfitBox {
  QString slot;
  double x = 0, y = 0, size = 0;  // top-left and side of the item square, sprite pixels
  bool flip = false;
};

OutfitBox outfitBox(const QString& slot, const OutfitItem& item, int frame,
                    const std::vector<double>* fit, const std::vector<Anchor>& anchors, bool flip);

// Lenient decoding of the pet record's look; numbers may also come as numeric strings.
std::optional<SpriteManifest> manifestFrom(const QJsonValue& v);
std::optional<SpriteLook> spriteLookFrom(const QJsonValue& v);
Equipped equippedFrom(const QJsonValue& v);

}  // namespace kv::engine
