// What the update card says: heading, grey line and the points of what is new.
#include <gtest/gtest.h>

#include "ui/pet-window/update/update_card.h"

using namespace kv;

namespace {

// Each case runs one record through updateCardText. The record is the offered version, its notes
// and the running version. The cases show that notes split at "；", ";" and newlines, lose "- " and
// "1." markers, keep at most four points, and fall back to one stock point when blank.
TEST(UpdateCardText, HeadingLineAndNotesByOffer) {
  SessionInfo session;
  session.min_version = "1.1.0";
  // The release version 1.2.0 matches only the first case's offer, so only that case shows the
  // session's notes instead of the record's.
  session.release = ReleaseNote{"1.2.0", "会话一；会话二"};
  struct Case {
    const char* name;
    UpdateInfo info;
    bool forced, ready, withSession;
    QString heading, line;
    QStringList points;
  } cases[] = {
      {"the service's notes for the same version",
       {"1.2.0", "记录一", "1.0.0"},
       false,
       false,
       true,
       "桌面宠物 1.2.0",
       "下载后自动重启 · 当前 1.0.0",
       {"会话一", "会话二"}},
      {"another version: the record's own notes",
       {"1.3.0", "记录一\n- 记录二", "1.0.0"},
       false,
       false,
       true,
       "桌面宠物 1.3.0",
       "下载后自动重启 · 当前 1.0.0",
       {"记录一", "记录二"}},
      {"no notes at all",
       {"1.3.0", " ；\n", "1.0.0"},
       false,
       false,
       false,
       "桌面宠物 1.3.0",
       "下载后自动重启 · 当前 1.0.0",
       {"体验优化与问题修复"}},
      {"at most four points",
       {"1.3.0", "1.一;2.二;3.三;4.四;5.五", "1.0.0"},
       false,
       true,
       false,
       "桌面宠物 1.3.0 已准备好",
       "已在后台下载好，下次启动生效 · 当前 1.0.0",
       {"一", "二", "三", "四"}},
      {"forced: the service's minimum",
       {"1.3.0", "记录一", "1.0.0"},
       true,
       true,
       true,
       "需要更新后才能继续收提醒",
       "当前 1.0.0 · 最低 1.1.0",
       {"记录一"}},
      {"forced without a session: the offered version",
       {"1.3.0", "记录一", "1.0.0"},
       true,
       false,
       false,
       "需要更新后才能继续收提醒",
       "当前 1.0.0 · 最低 1.3.0",
       {"记录一"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without a session, the forced line has no service minimum to show, so it names the offered
    // version instead (1.3.0 in the last case).
    const UpdateCardText t = updateCardText(c.info, c.forced, c.ready,
                                            c.withSession ? std::optional(session) : std::nullopt);
    EXPECT_EQ(t.heading, c.heading);
    EXPECT_EQ(t.line, c.line);
    EXPECT_EQ(t.points, c.points);
  }
}

}  // namespace
