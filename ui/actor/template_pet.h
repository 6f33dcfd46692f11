#pragma once
// The default pet shown until the computer is bound: a Shiba drawn in the template sheet.

#include <QString>

#include "ui/engine/choreo.h"

namespace kv {

// The template sheet's pixels as a palette PNG (tools/spritegen writes both): read at every
// start, it inflates a quarter of the bytes of the RGBA sheet and comes one byte a pixel.
inline const QString kTemplateUrl = QStringLiteral(":/static/template-pet-indexed.png");

inline const engine::ActionTable TEMPLATE_ACTIONS{
    {"idle", {0, 1, 2, 3}},  {"blink", {4}},    {"walk", {5, 6, 7, 8, 9, 10}},
    {"happy", {11, 12, 13}}, {"pet", {14, 15}}, {"eat", {16, 17}},
    {"sleep", {18, 19}},     {"sad", {20, 21}}, {"lie", {22, 23}},
};

}  // namespace kv
