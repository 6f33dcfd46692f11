#pragma once
// What can stand in the pet window's bubble or card. Each content is its own class: it
// puts itself into a slot through the views (PetViews) and takes its own clicks; the views
// place the slots and tell the content when it lost its place.

#include "ui/pet-window/view_rules.h"

namespace kv {

class BubbleContent {
 public:
  virtual ~BubbleContent() = default;
  virtual ViewKind kind() const = 0;
  // A click on the bubble while this content fills it.
  virtual void clicked() = 0;
};

class CardContent {
 public:
  virtual ~CardContent() = default;
  virtual ViewKind kind() const = 0;
  // The card was hidden or given to another content; clicks on its buttons are over.
  virtual void closed() {}
};

}  // namespace kv
