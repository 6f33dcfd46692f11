// Which content may take the bubble or the card, given what is on show.
#include "ui/pet-window/view_rules.h"

#include <gtest/gtest.h>

using namespace kv;

namespace {

using K = ViewKind;

TEST(ViewRules, WhoMayReplaceWhom) {
  struct Case {
    const char* name;
    K next;
    ViewsOnShow now;
    bool may;
  };
  const ViewsOnShow nothing;
  const ViewsOnShow forcedCard{K::none, false, K::forcedUpdate};
  const ViewsOnShow sign{K::updateSign};
  const ViewsOnShow smallSign{K::updateSign, true};
  const ViewsOnShow fullNotice{K::notice};
  const ViewsOnShow dot{K::notice, true};
  const ViewsOnShow hiding{K::none, false, K::none, true};
  // Forced, with its card closed (the failure card has a cross).
  const ViewsOnShow forcedClosed{K::none, false, K::none, false, true};
  const std::vector<Case> cases = {
      // A forced update keeps notice bubbles away; the held badge and hints still show.
      {"notice over nothing", K::notice, nothing, true},
      {"notice while forced", K::notice, forcedCard, false},
      {"notice while a forced update fills the bubble", K::notice, {K::forcedUpdate}, false},
      {"held badge while forced", K::heldBadge, forcedCard, true},
      {"hint while forced", K::hint, forcedCard, true},
      {"bind hint while forced", K::bindHint, forcedCard, true},
      {"notice while forced and its card closed", K::notice, forcedClosed, false},
      {"held badge while forced and its card closed", K::heldBadge, forcedClosed, true},
      // The update sign: a notice or hint replaces it, the held badge does not.
      {"notice over the sign", K::notice, sign, true},
      {"hint over the sign", K::hint, sign, true},
      {"held badge over the sign", K::heldBadge, sign, false},
      {"held badge over the small sign", K::heldBadge, smallSign, true},
      {"a new sign over a notice", K::updateSign, fullNotice, true},
      {"forced over anything", K::forcedUpdate, sign, true},
      // A need bubble only where none or a small one shows.
      {"need over nothing", K::need, nothing, true},
      {"need over the dot", K::need, dot, true},
      {"need over a notice", K::need, fullNotice, false},
      {"need over the full sign", K::need, sign, false},
      {"need while forced", K::need, forcedCard, true},
      // Held visits only where no bubble shows.
      {"visits over nothing", K::visits, nothing, true},
      {"visits over the dot", K::visits, dot, false},
      {"trip over a notice", K::trip, fullNotice, true},
      // Otherwise newer replaces older, bubbles and cards alike.
      {"held badge over a notice", K::heldBadge, fullNotice, true},
      {"hint over a need", K::hint, {K::need}, true},
      {"notice card over the forced card", K::noticeCard, forcedCard, true},
      {"chat over the notice card", K::chat, {K::none, false, K::noticeCard}, true},
      // Nothing shows while the pet hides at the screen edge.
      {"notice while hiding", K::notice, hiding, false},
      {"held badge while hiding", K::heldBadge, hiding, false},
      {"hint while hiding", K::hint, hiding, false},
      {"notice card while hiding", K::noticeCard, hiding, false},
      {"no content", K::none, nothing, false},
  };
  for (const Case& c : cases) EXPECT_EQ(mayShow(c.next, c.now), c.may) << c.name;
}

TEST(ViewRules, AnUpdateShowsAsTheSignOrForced) {
  struct Case {
    ViewsOnShow now;
    bool showing;
  } cases[] = {
      {{}, false},
      {{K::updateSign}, true},
      {{K::updateSign, true}, true},
      {{K::notice, false, K::forcedUpdate}, true},
      {{K::forcedUpdate}, true},
      {{K::notice, true, K::noticeCard}, false},
      {{K::hint, true, K::none, false, true}, true},
  };
  for (const Case& c : cases) EXPECT_EQ(updateShowing(c.now), c.showing);
}

}  // namespace
