#include "ui/settings-window/about_pane.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/views/plain_text.h"
#include "ui/views/settings_row.h"
#include "ui/views/widget_helpers.h"

namespace kv::settings {

namespace {
const QString kProduct = QStringLiteral("Kivomi 桌面宠物");
// Release notes are cut to 300 characters by the updater; a version never needs more than this.
constexpr int kVersionChars = 40;

QString version(const UpdateInfo& info) { return views::plainText(info.version, kVersionChars); }
}  // namespace

AboutPane::AboutPane(QWidget* pane, Native& native) : QObject(pane), native_(native) {
  auto* l = qobject_cast<QVBoxLayout*>(pane->layout());
  l->addWidget(views::settingsHeading(pane, QStringLiteral("版本"), true));
  button_ = views::button(pane, QStringLiteral("检查更新"), QStringLiteral("btn"),
                          QStringLiteral("check-update"));
  const QString first = QStringLiteral("启动后和每 6 小时自动检查，有新版本宠物会告诉你");
  auto* row = new views::SettingsRow(pane, kProduct, &first, button_);
  version_ = row->title();
  version_->setObjectName(QStringLiteral("version"));
  text_ = row->sub();
  text_->setObjectName(QStringLiteral("update-text"));
  l->addWidget(row);
  const QString privacy = QStringLiteral("只同步宠物和提醒摘要；不读取电脑上的文件");
  l->addWidget(new views::SettingsRow(pane, QStringLiteral("隐私说明"), &privacy, nullptr));
  connect(button_, &QPushButton::clicked, this, [this] { checkUpdate(); });
}

void AboutPane::loadVersion() {
  std::weak_ptr<bool> alive = alive_;
  native_.systemInfo([this, alive](const Result<SystemInfo>& r) {
    if (alive.expired() || !r.ok || !r.value) return;
    version_->setText(kProduct + QLatin1Char(' ') +
                      views::plainText(r.value->app_version, kVersionChars));
  });
}

void AboutPane::checkUpdate() {
  // One question at a time: a second click or the tray while one is out changes nothing.
  if (busy_) return;
  if (pending_) {
    install();
  } else {
    check();
  }
}

void AboutPane::install() {
  busy_ = true;
  button_->setEnabled(false);
  text_->setText(QStringLiteral("正在下载 ") + version(*pending_) +
                 QStringLiteral("，完成后自动重启…"));
  std::weak_ptr<bool> alive = alive_;
  native_.updateInstall([this, alive](const Result<QString>& r) {
    if (alive.expired()) return;
    busy_ = false;
    // An answer means nothing was installed (a restart would not answer): the button comes
    // back either way, so the user is never left with a dead button.
    button_->setEnabled(true);
    if (!r.ok) {
      text_->setText(QStringLiteral("更新失败，请稍后再试"));
      return;
    }
    if (r.value) text_->setText(views::plainText(*r.value));
  });
}

void AboutPane::check() {
  busy_ = true;
  text_->setText(QStringLiteral("正在检查…"));
  std::weak_ptr<bool> alive = alive_;
  native_.updateCheck([this, alive](const Result<UpdateInfo>& r) {
    if (alive.expired()) return;
    busy_ = false;
    if (!r.ok) {
      // The updater may have told us of one meanwhile; that offer stays.
      if (!pending_) text_->setText(QStringLiteral("暂时无法检查更新"));
      return;
    }
    if (!r.value) {
      if (!pending_) text_->setText(QStringLiteral("已是最新版本"));
      return;
    }
    remember(*r.value);
    QString line = QStringLiteral("有新版本 ") + version(*r.value);
    const QString notes = views::plainText(r.value->notes);
    if (!notes.isEmpty()) line += QStringLiteral("：") + notes;
    text_->setText(line);
  });
}

void AboutPane::offer(const UpdateInfo& info) {
  if (info.version.isEmpty()) return;
  remember(info);
  // While installing the download's line stays; the record waits for the next click.
  if (!busy_) text_->setText(QStringLiteral("有新版本 ") + version(info));
}

void AboutPane::remember(const UpdateInfo& info) {
  pending_ = info;
  button_->setText(QStringLiteral("更新并重启"));
}

}  // namespace kv::settings
