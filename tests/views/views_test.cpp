// The views kit: the one plain-text sanitiser, emoji runs, the widget helpers and the card
// builder with its late-answer guard.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QMouseEvent>
#include <QPushButton>

#include "ui/views/card_builder.h"
#include "ui/views/emoji.h"
#include "ui/views/plain_text.h"
#include "ui/views/text_line.h"
#include "ui/views/widget_helpers.h"

using namespace kv::views;

namespace {

// Builds a QString from a UTF-8 literal. The non-ASCII cases use it.
QString u(const char* utf8) { return QString::fromUtf8(utf8); }

TEST(PlainText, TamesServiceTextsAndCutsAtGraphemes) {
  const QString family = u("👨‍👩‍👧");  // 8 UTF-16 units held together by joiners
  struct Case {
    const char* name;
    QString in;
    int max;
    QString out;
  };
  // max counts UTF-16 units after trimming. For example, six ideographs with max 4 keep four and
  // add "…". When "ab" plus the 8-unit family is cut to 4, the family is dropped whole after "ab".
  // If even the first grapheme exceeds max, it is kept and followed by "…".
  const std::vector<Case> cases = {
      {"plain", u("小明"), 4, u("小明")},
      {"markup stays text", "<b>", 4, "<b>"},
      {"controls become one space", "a\tb\nc", 10, "a b c"},
      {"white space collapses and trims", "  a \x7f b  ", 4, "a b"},
      {"emoji count in UTF-16 units", u("🐕柴"), 4, u("🐕柴")},
      {"longer: four and an ellipsis", u("中文很长很长"), 4, u("中文很长…")},
      {"exactly the limit: no ellipsis", u("好好好好"), 4, u("好好好好")},
      {"a trailing space does not count", u("好好好好 "), 4, u("好好好好")},
      {"Latin", QString(20, u'w'), 4, QString(4, u'w') + u("…")},
      {"bidirectional override", u("a\u202eb"), 10, "a b"},
      {"invisible format characters", u("a\u200bb\ufeff"), 10, "a b"},
      {"line and paragraph separators", u("a\u2028b\u2029c"), 10, "a b c"},
      {"a lone surrogate", QString(QChar(0xd800)) + "a" + QChar(0xdc00), 10, "a"},
      {"emoji joiners stay", family + u("👍🏽"), 20, family + u("👍🏽")},
      {"never cut inside an emoji sequence", "ab" + family, 4, u("ab…")},
      {"a first grapheme longer than the limit stays whole", family + "x", 4, family + u("…")},
      {"ideographic spaces stay", u("饱食 80　心情 60"), 40, u("饱食 80　心情 60")},
  };
  // Each case also runs the output through again. The result must come back unchanged, including
  // outputs that end in the ellipsis.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(plainText(c.in, c.max), c.out);
    EXPECT_EQ(plainText(plainText(c.in, c.max), c.max), c.out) << "shown twice, the same";
  }
  // The default limit: 10,000 characters are cut to 400 and "…" before they are measured.
  const QString cut = plainText(QString(10000, QChar(0x6c49)));
  EXPECT_EQ(cut.size(), kShownUnits + 1);
  EXPECT_TRUE(cut.endsWith(u("…")));
  // 399 letters plus the 8-unit family would pass the limit, so the whole family is dropped rather
  // than split. Only the ellipsis follows the letters.
  const QString emoji = plainText(QString(399, 'x') + family);
  EXPECT_EQ(emoji, QString(399, 'x') + u("…"));
}

TEST(PlainText, LongRunsGetBreakOpportunitiesWhenAsked) {
  const QChar zwsp(0x200b);
  struct Case {
    const char* name;
    QString in;
    int breaks;
  } cases[] = {
      {"a 40-letter run", QString(40, u'w'), 2},
      {"16 letters need none", QString(16, u'w'), 0},
      {"words break at spaces", "abcdefghij abcdefghij abcdefghij", 0},
      {"CJK breaks anywhere", QString(40, QChar(0x6c49)), 0},
  };
  // Breaks::inLongRuns adds zero-width spaces only inside long runs without spaces. Text with
  // spaces and ideographs, which can already wrap, gets none.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString shown = plainText(c.in, 100, Breaks::inLongRuns);
    EXPECT_EQ(shown.count(zwsp), c.breaks);
    // Removing the inserted zero-width spaces must give back exactly the plain result, so the
    // breaks are the only thing added.
    EXPECT_EQ(QString(shown).remove(zwsp), plainText(c.in, 100));
    EXPECT_EQ(plainText(c.in, 100).count(zwsp), 0) << "none unless asked";
  }
}

// emojiRuns() returns (start, length) pairs in UTF-16 units. For example, in "hi👍🏽" the thumb (2
// units) and skin tone (2 units) form one run at 2 with length 4. A heart counts only when it is
// followed by the emoji variation selector.
TEST(Emoji, RunsAreWhatTheColourFontDraws) {
  using Runs = std::vector<std::pair<int, int>>;
  struct Case {
    const char* name;
    QString text;
    Runs runs;
  };
  const std::vector<Case> cases = {
      {"none", "abc 好", {}},
      {"astral emoji with a skin tone", u("hi👍🏽"), {{2, 4}}},
      {"two apart", u("a😀b😀"), {{1, 2}, {4, 2}}},
      {"a joined family is one run", u("👨‍👩‍👧"), {{0, 8}}},
      {"emoji by default", u("✨ ok"), {{0, 1}}},
      {"a symbol asked for as emoji", u("好❤️"), {{1, 2}}},
      {"the same symbol as text", u("好❤"), {}},
      {"copyright as emoji", u("©️"), {{0, 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(emojiRuns(c.text), c.runs);
  }
  EXPECT_EQ(categoryIcon("chat"), u("💬"));
  EXPECT_EQ(categoryIcon("risk"), u("⚠️"));
  // A category with no icon of its own gets this fallback.
  EXPECT_EQ(categoryIcon("weird"), u("🔔"));
}

// Widgets are styled through their "class" property. setClass() must restyle a widget that is
// already shown, because the colour is checked right after the call with no event processing.
TEST(WidgetHelpers, ClassChangesRestyleAShownWidget) {
  QWidget top;
  top.setStyleSheet("QLabel[class~=\"warn\"] { color: #ff0000; }");
  QLabel* l = label(&top, "<b>x</b>", "plain", "name");
  EXPECT_EQ(l->textFormat(), Qt::PlainText);
  EXPECT_EQ(l->objectName(), "name");
  top.show();
  // Events are processed first so the style sheet has been applied. This proves the label is not
  // red before the class changes.
  QCoreApplication::processEvents();
  EXPECT_NE(l->palette().color(QPalette::WindowText), QColor(0xff, 0, 0));
  setClass(l, "plain warn");
  EXPECT_EQ(l->palette().color(QPalette::WindowText), QColor(0xff, 0, 0));
  EXPECT_EQ(classesOf(l), QStringList({"plain", "warn"}));
  QLabel* w = wrappedLabel(&top, "t");
  EXPECT_TRUE(w->wordWrap());
  QPushButton* b = button(&top, "好的", "btn pri", "ok");
  EXPECT_FALSE(b->autoDefault());
  EXPECT_EQ(b->property("class").toString(), "btn pri");
}

// texts() lists, in findChildren order, the full text of each TextLine and the label of each
// button that is visible within the frame. Leftovers hidden by an earlier build are skipped.
// find() returns the visible button with that exact text, or nullptr. The builder is held in a
// unique_ptr so a test can destroy it while the frame lives on.
class CardBuilderTest : public ::testing::Test {
 public:
  QStringList texts() const {
    QStringList out;
    for (QWidget* w : frame.findChildren<QWidget*>()) {
      if (!w->isVisibleTo(&frame)) continue;
      if (auto* t = dynamic_cast<TextLine*>(w)) out << t->full();
      if (auto* b = qobject_cast<QPushButton*>(w)) out << b->text();
    }
    return out;
  }
  QPushButton* find(const QString& text) const {
    for (auto* b : frame.findChildren<QPushButton*>())
      if (b->text() == text && b->isVisibleTo(&frame)) return b;
    return nullptr;
  }
  QFrame frame;
  std::unique_ptr<CardBuilder> card = std::make_unique<CardBuilder>(&frame);
};

// An answer checks its ticket before it touches the card: one taken before the card was
// rebuilt, hidden or destroyed no longer passes.
TEST_F(CardBuilderTest, TicketsPassOnlyForTheCardTheyWereTakenFrom) {
  // A default-constructed ticket never passes.
  EXPECT_FALSE(CardTicket().valid());
  card->clear("pcard", 230);
  const CardTicket first = card->ticket();
  EXPECT_TRUE(first.valid());
  // Taking a ticket does not invalidate tickets taken earlier. Only clear(), retire() or
  // destroying the builder does.
  EXPECT_TRUE(card->ticket().valid()) << "taking another changes nothing";
  EXPECT_TRUE(first.valid());
  card->clear("pcard chat", 250);
  EXPECT_FALSE(first.valid()) << "rebuilt";
  const CardTicket second = card->ticket();
  EXPECT_TRUE(second.valid());
  card->retire();
  EXPECT_FALSE(second.valid()) << "hidden";
  const CardTicket third = card->ticket();
  card.reset();
  EXPECT_FALSE(third.valid()) << "destroyed";
}

// clear() sets the frame's class and width. header() adds a cross only when given a close action.
// row() with no click action makes a row that is not focusable. actionBar() styles the first
// primary button "btn pri", the others "btn", and the ghost button "btn ghost".
TEST_F(CardBuilderTest, BuildsHeaderRowsActionsAndNotes) {
  int closed = 0, rowClicks = 0, webClicks = 0, pri = 0, ghost = 0;
  card->clear("pcard", 230);
  card->header(u("💬"), "标题", [&] { ++closed; });
  Row* row = card->row("cat-order", u("📦"), "第一条", "订单 · 10:00", [&] { ++rowClicks; },
                       {"网页", [&] { ++webClicks; }});
  Row* still = card->row("cat-pet", u("🏠"), "没有副行", {}, {});
  card->actionBar({{"打开", [&] { ++pri; }}, {"全部已读", {}}}, {"勿扰 1 小时", [&] { ++ghost; }});
  card->note("说明");
  frame.show();
  EXPECT_EQ(frame.property("class").toString(), "pcard");
  EXPECT_EQ(frame.width(), 230);
  // The header and row icons are neither TextLines nor buttons, so they do not appear in this
  // list.
  EXPECT_EQ(texts(), QStringList({"标题", u("✕"), "第一条", "订单 · 10:00", "网页", "没有副行",
                                  "打开", "全部已读", "勿扰 1 小时", "说明"}));
  EXPECT_EQ(find("打开")->property("class").toString(), "btn pri");
  EXPECT_EQ(find("全部已读")->property("class").toString(), "btn");
  EXPECT_EQ(find("勿扰 1 小时")->property("class").toString(), "btn ghost");
  // Tab reaches every button once the card has the keyboard; a click never moves the focus.
  for (auto* b : frame.findChildren<QPushButton*>())
    EXPECT_EQ(b->focusPolicy(), Qt::TabFocus) << b->text().toStdString();
  // To a screen reader the card is named by its title, the cross is "关闭", and a row that
  // takes clicks is a button named by its text; one that takes none is no stop at all.
  EXPECT_EQ(frame.accessibleName(), "标题");
  EXPECT_EQ(find(u("✕"))->accessibleName(), "关闭");
  QAccessibleInterface* r = QAccessible::queryAccessibleInterface(row);
  EXPECT_EQ(r->role(), QAccessible::Button);
  EXPECT_EQ(r->text(QAccessible::Name), "第一条");
  EXPECT_EQ(r->text(QAccessible::Description), "订单 · 10:00");
  EXPECT_EQ(row->focusPolicy(), Qt::TabFocus);
  EXPECT_EQ(still->focusPolicy(), Qt::NoFocus);
  find(u("✕"))->click();
  find("网页")->click();
  find("打开")->click();
  find("勿扰 1 小时")->click();
  // Only a release is sent, so the row counts a click on mouse release.
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(3, 3), QPointF(3, 3), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(row, &release);
  EXPECT_EQ(std::vector<int>({closed, webClicks, pri, ghost, rowClicks}),
            std::vector<int>({1, 1, 1, 1, 1}));

  // A new content replaces the old one; a header without a close action has no cross.
  card->clear("pcard chat", 250);
  card->header({}, "已发到你的手机 ✓");
  frame.show();
  QCoreApplication::processEvents();
  EXPECT_EQ(texts(), QStringList({"已发到你的手机 ✓"}));
  EXPECT_EQ(frame.width(), 250);
  EXPECT_EQ(frame.property("class").toString(), "pcard chat");
}

// At 600 px the ghost button shares the line with the others. At 120 px it has no room and drops
// below the first button.
TEST_F(CardBuilderTest, AGhostButtonWithoutRoomTakesALineOfItsOwn) {
  for (int width : {600, 120}) {
    SCOPED_TRACE(width);
    card->clear("pcard", width);
    QWidget* bar = card->actionBar({{"在手机上打开", {}}, {"全部已读", {}}}, {"勿扰 1 小时", {}});
    frame.show();
    QCoreApplication::processEvents();
    const QPushButton* first = find("在手机上打开");
    const QPushButton* g = find("勿扰 1 小时");
    ASSERT_TRUE(first && g);
    // The ghost button must sit lower than the first button exactly when the width is under 300,
    // which is the 120 px case.
    EXPECT_EQ(g->mapTo(bar, QPoint()).y() > first->mapTo(bar, QPoint()).y(), width < 300);
  }
}

}  // namespace
