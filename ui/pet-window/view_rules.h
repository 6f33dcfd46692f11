#pragma once
// Which content may take the pet window's bubble or card, given what is on show. Only one
// bubble and one card exist; a newer content replaces the older unless a rule below keeps it.

namespace kv {

enum class ViewKind {
  none,
  // Bubbles.
  notice,     // the notice bubble, or the dot it shrinks to
  heldBadge,  // the number of waiting entries while asleep or quiet
  hint,       // a small hint with a text
  bindHint,   // the bind and keychain hints: a click opens the bind window
  need,       // the pet's own need
  visits,     // visits held meanwhile
  trip,       // the trip note and the trip report
  updateSign,
  // Either slot: a forced update keeps notice bubbles away until it is installed.
  forcedUpdate,
  // Cards.
  noticeCard,
  chat,
  visitsCard,  // the visits that waited
  tripCard,    // friends to visit
  careMenu,    // the interaction menu
  updateCard,  // the update card of an offer that is not forced
};

// What the views show now.
struct ViewsOnShow {
  ViewKind bubble = ViewKind::none;
  bool smallBubble = false;  // the bubble is a small one (the dot, a badge, a hint)
  ViewKind card = ViewKind::none;
  bool petHides = false;  // the pet hides at the screen edge while the foreground is busy
  // A forced update is pending, whether or not its card still shows (its failure card can be
  // closed): it counts as on show until it is installed.
  bool updateForced = false;
};

// Whether content of kind `next` may be shown now:
// - nothing shows while the pet hides at the screen edge;
// - no notice bubble while a forced update is pending (the held badge and hints still show);
// - the held badge does not replace the full-size update sign;
// - a need bubble only where no bubble or a small one shows;
// - the held visits only where no bubble shows;
// - anything else replaces what shows (a hint or a notice bubble replaces the update sign).
bool mayShow(ViewKind next, const ViewsOnShow& now);

// An update sign (full or small) is on show, or a forced update is pending.
bool updateShowing(const ViewsOnShow& now);

}  // namespace kv
