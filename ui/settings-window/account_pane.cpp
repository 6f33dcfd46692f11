/*
 * Builds the account pane as two parts added to the pane's vertical layout: one for a bound
 * account and one offering to bind. Both stay hidden until showBound picks one. fill writes the
 * session's nickname, bound date and device name into labels kept from the bound part, each passed
 * through plainText with a length cap. The buttons are handed out for the caller to connect, and
 * the pane connects nothing itself.
 */
#include "ui/settings-window/account_pane.h"

#include <QDateTime>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

#include "ui/views/plain_text.h"
#include "ui/views/settings_row.h"
#include "ui/views/widget_helpers.h"

namespace kv::settings {

namespace {
constexpr int kNameChars = 40;
constexpr int kDeviceChars = 60;

// Zero margins and spacing, so gaps come only from the addSpacing calls.
QVBoxLayout* column(QWidget* w) {
  auto* l = new QVBoxLayout(w);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(0);
  return l;
}

QLabel* note(QWidget* parent, const QString& text) {
  QLabel* n = views::label(parent, text, QStringLiteral("note"));
  n->setWordWrap(true);
  return n;
}

QString deviceName(const SessionInfo& s) { return views::plainText(s.device.name, kDeviceChars); }
}  // namespace

QString zhDate(double unixSeconds) {
  const double secs = std::isfinite(unixSeconds) ? unixSeconds : 0;
  // A non-finite time reads as the epoch, and floor takes fractional seconds down. The local date
  // is printed without zero padding on month or day.
  const QDate d = QDateTime::fromSecsSinceEpoch(qint64(std::floor(secs))).date();
  return QStringLiteral("%1/%2/%3").arg(d.year()).arg(d.month()).arg(d.day());
}

AccountPane::AccountPane(QWidget* pane) {
  // The pane must already carry a QVBoxLayout; the cast result is used without a check.
  auto* l = qobject_cast<QVBoxLayout*>(pane->layout());

  bound_ = new QWidget(pane);
  bound_->setObjectName(QStringLiteral("acc-bound"));
  {
    auto* c = column(bound_);
    c->addWidget(views::settingsHeading(bound_, QStringLiteral("已绑定账号"), true));
    const QString empty;
    // Empty title and sub: fill sets them later through the kept name_ and meta_ labels.
    auto* who = new views::SettingsRow(bound_, {}, &empty, nullptr);
    name_ = who->title();
    name_->setObjectName(QStringLiteral("acc-name"));
    meta_ = who->sub();
    meta_->setObjectName(QStringLiteral("acc-meta"));
    c->addWidget(who);
    // The chip is the row's trailing widget; fill writes the device name into it.
    device_ = views::label(bound_, {}, QStringLiteral("chip"), QStringLiteral("acc-device"));
    const QString deviceSub = QStringLiteral("App 设备列表里显示这个名字");
    c->addWidget(
        new views::SettingsRow(bound_, QStringLiteral("这台电脑的名字"), &deviceSub, device_));
    const QString manageSub = QStringLiteral("App → 小窝设置 → 桌面宠物");
    c->addWidget(
        new views::SettingsRow(bound_, QStringLiteral("在手机上管理"), &manageSub, nullptr));
    c->addSpacing(16);
    unbind_ = views::button(bound_, QStringLiteral("解除绑定"), QStringLiteral("btn danger"),
                            QStringLiteral("unbind"));
    c->addWidget(unbind_, 0, Qt::AlignLeft);
    c->addSpacing(8);
    c->addWidget(note(
        bound_, QStringLiteral("解除后这台电脑不再收到提醒，宠物换回模板宠物；可随时重新扫码。")));
  }
  l->addWidget(bound_);

  unbound_ = new QWidget(pane);
  unbound_->setObjectName(QStringLiteral("acc-unbound"));
  {
    auto* c = column(unbound_);
    c->addWidget(views::settingsHeading(unbound_, QStringLiteral("还没有绑定"), true));
    c->addSpacing(6);
    c->addWidget(note(
        unbound_,
        QStringLiteral("用 Kivomi App 扫码后，你的电子宠物会住到桌面上，有消息时冒气泡告诉你。")));
    c->addSpacing(14);
    bindNow_ = views::button(unbound_, QStringLiteral("扫码绑定"), QStringLiteral("btn pri"),
                             QStringLiteral("bind-now"));
    c->addWidget(bindNow_, 0, Qt::AlignLeft);
  }
  l->addWidget(unbound_);

  // Both hidden so neither shows before the first answer says which applies.
  bound_->hide();
  unbound_->hide();
}

void AccountPane::showBound(bool bound) {
  bound_->setVisible(bound);
  // Exactly one of the two parts is visible after any call.
  unbound_->setVisible(!bound);
}

void AccountPane::fill(const SessionInfo& s) {
  name_->setText(views::plainText(s.nickname, kNameChars));
  // The device name appears here and on the chip, both cut to kDeviceChars (60).
  meta_->setText(QStringLiteral("绑定于 ") + zhDate(s.device.bound_at) +
                 QStringLiteral(" · 这台电脑：") + deviceName(s));
  device_->setText(deviceName(s));
}

}  // namespace kv::settings
