#pragma once
// The rows of the panes "宠物" and "提醒" as one table: heading, title, second line, control,
// the control's object name, and where its value lives (a key of the local preference store,
// or the field of the device's notice preferences that a change sends).

#include <optional>
#include <string_view>

#include "ui/prefs.h"

namespace kv::settings {

enum class PaneId { Pet, Notice };

enum class RowKind {
  Size,        // pills, local
  Local,       // switch, local
  Autostart,   // switch, start at login as the system reports it
  AutoUpdate,  // switch, local, also told to the updater
  Level,       // pills, sends `level`
  Category,    // switch, sends `categories` with `field`
  Quiet,       // switch, sends the whole `quiet` record
  Device,      // switch, sends the boolean `field`
};

struct Choice {
  const char* text;
  const char* value;
};

inline constexpr Choice kSizeChoices[] = {{"小", "small"}, {"中", "medium"}, {"大", "large"}};
inline constexpr Choice kLevelChoices[] = {
    {"仅提醒", "alert"}, {"摘要", "summary"}, {"完整内容", "full"}};

struct RowSpec {
  PaneId pane;
  const char* heading;  // starts a group; null continues the group above
  const char* title;
  const char* sub;  // the grey second line; null: none
  RowKind kind;
  const char* name;  // the control's object name
  std::optional<Pref> pref = std::nullopt;
  const char* field = nullptr;    // the category or the field sent
  const char* subName = nullptr;  // the second line's object name, when it changes
};

inline constexpr RowSpec kRows[] = {
    {PaneId::Pet, "显示", "大小", nullptr, RowKind::Size, "size", Pref::Size},
    {PaneId::Pet, nullptr, "让它到处走", "关掉后待在原地", RowKind::Local, "sw-roam", Pref::Roam},
    {PaneId::Pet, nullptr, "全屏或演示时躲到边上", nullptr, RowKind::Local, "sw-busy",
     Pref::HideBusy},
    {PaneId::Pet, nullptr, "站到窗口上",
     "跟着最前面的窗口上沿走，看视频时趴在播放器右上角；关掉后只在底边走", RowKind::Local,
     "sw-perch", Pref::Perch},
    {PaneId::Pet, nullptr, "来访的宠物走进屏幕",
     "有人看了你的小窝或宠物主页时，TA 的电子宠物来打个招呼", RowKind::Local, "sw-visitors",
     Pref::Visitors},
    {PaneId::Pet, nullptr, "饿了、困了时来找我", "每天最多 3 次，勿扰时不来", RowKind::Local,
     "sw-need", Pref::Need},
    {PaneId::Pet, "启动", "开机时自动出现", nullptr, RowKind::Autostart, "sw-autostart"},
    {PaneId::Pet, nullptr, "自动更新",
     "有新版本时在后台下载好，下次启动就是新版本（宠物会举牌子告诉你）", RowKind::AutoUpdate,
     "sw-autoupdate", Pref::AutoUpdate},

    {PaneId::Notice, "显示内容", "气泡里显示", "只影响这台电脑", RowKind::Level, "level",
     std::nullopt, "level"},
    {PaneId::Notice, "提醒哪些", "聊天消息", nullptr, RowKind::Category, "cat-chat", std::nullopt,
     "chat"},
    {PaneId::Notice, nullptr, "订单与服务", nullptr, RowKind::Category, "cat-order", std::nullopt,
     "order"},
    {PaneId::Notice, nullptr, "组局", nullptr, RowKind::Category, "cat-activity", std::nullopt,
     "activity"},
    {PaneId::Notice, nullptr, "风险与定位提醒", "勿扰时也提醒", RowKind::Category, "cat-risk",
     std::nullopt, "risk"},
    {PaneId::Notice, nullptr, "健康提醒", nullptr, RowKind::Category, "cat-health", std::nullopt,
     "health"},
    {PaneId::Notice, nullptr, "评选", nullptr, RowKind::Category, "cat-contest", std::nullopt,
     "contest"},
    {PaneId::Notice, nullptr, "点赞、评论、关注与配对", nullptr, RowKind::Category, "cat-social",
     std::nullopt, "social"},
    {PaneId::Notice, nullptr, "公益、系统与陪伴计划", nullptr, RowKind::Category, "cat-other",
     std::nullopt, "other"},
    {PaneId::Notice, "勿扰", "定时勿扰", "23:00 – 08:00，宠物睡觉，提醒攒着", RowKind::Quiet,
     "sw-quiet", std::nullopt, "quiet", "quiet-range"},
    {PaneId::Notice, nullptr, "锁屏时不显示气泡", nullptr, RowKind::Device, "sw-lock", std::nullopt,
     "lock_hide"},
    {PaneId::Notice, nullptr, "电脑在用时手机不响",
     "你在电脑前时，这台电脑会显示的提醒不再推到手机（风险提醒照常）；离开 2 分钟后手机恢复",
     RowKind::Device, "sw-mute", std::nullopt, "mute_phone"},
    {PaneId::Notice, nullptr, "接待好友的宠物来串门",
     "电子宠物好友可以派宠物来这台电脑上玩 10 分钟；关掉后 TA 们只能去你的 App 小窝",
     RowKind::Device, "sw-receive", std::nullopt, "receive_visits"},
};

namespace detail {
constexpr bool tableHolds() {
  for (const RowSpec& r : kRows) {
    const bool local =
        r.kind == RowKind::Size || r.kind == RowKind::Local || r.kind == RowKind::AutoUpdate;
    // Local rows name their key; the others send a field.
    if (local != r.pref.has_value()) return false;
    if (!local && r.kind != RowKind::Autostart && !r.field) return false;
    // A category's switch is "cat-" and the category's name.
    const std::string_view name(r.name);
    if (r.kind == RowKind::Category &&
        (name.substr(0, 4) != "cat-" || name.substr(4) != std::string_view(r.field)))
      return false;
  }
  return std::string_view(kRows[0].heading) == "显示";
}
static_assert(tableHolds());
}  // namespace detail

}  // namespace kv::settings
