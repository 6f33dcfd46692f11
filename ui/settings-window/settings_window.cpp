/*
 * Builds the settings page from the row table and keeps its controls in step with two stores: the
 * local preference store and the device's notice preferences held by the service. The constructor
 * only subscribes to host events; load() builds the widgets once, fills the local switches, asks
 * the system about start at login and starts an account load. That load reads the token, then the
 * session, and only then enables and fills the notice controls. A flip goes through onFlip to the
 * local store, the system, or pushPrefs, which sends a patch to the service. Every asynchronous
 * callback first checks a weak copy of alive_, and account loads and pushes carry counters so that
 * an older answer cannot overwrite a newer one.
 */
#include "ui/settings-window/settings_window.h"

#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "common/bridge_names.h"
#include "ui/settings-window/about_pane.h"
#include "ui/settings-window/account_pane.h"
#include "ui/style/style.h"
#include "ui/views/accessible.h"
#include "ui/views/confirm_dialog.h"
#include "ui/views/pills.h"
#include "ui/views/plain_text.h"
#include "ui/views/settings_row.h"
#include "ui/views/switch.h"
#include "ui/views/widget_helpers.h"

namespace kv {

using settings::Choice;
using settings::kRows;
using settings::PaneId;
using settings::RowKind;
using settings::RowSpec;

namespace {

const QString kUnbindQuestion =
    QStringLiteral("解除后这台电脑不再收到提醒，宠物换回模板宠物；可随时重新扫码。确定解除吗？");
// Appended after the loaded start and end in fillNotice, so the quiet row's second line keeps the
// table's wording with the hours replaced.
const QString kQuietTail = QStringLiteral("，宠物睡觉，提醒攒着");
// Length caps handed to views::plainText for text that comes from the service: the error message
// and each quiet-hours clock.
constexpr int kMessageChars = 120;
constexpr int kClockChars = 8;

struct PaneDef {
  const char* tab;
  const char* id;
};
// The order is the index into tabs_ that build() relies on: 0 pet, 1 notice, 2 account, 3 about.
// Each id starts with "p-", which buildNav strips for the button's name, so "p-pet" gives
// "tab-pet".
constexpr PaneDef kPanes[] = {
    {"宠物", "p-pet"}, {"提醒", "p-notice"}, {"账号", "p-acc"}, {"关于", "p-about"}};

QString u8(const char* s) { return QString::fromUtf8(s); }

std::vector<views::PillChoice> choices(const Choice* begin, const Choice* end) {
  std::vector<views::PillChoice> out;
  for (const Choice* c = begin; c != end; ++c) out.push_back({u8(c->text), u8(c->value)});
  return out;
}

// A column with no margin and no gap; build() gets it back later through pane->layout().
QVBoxLayout* paneLayout(QWidget* pane) {
  auto* l = new QVBoxLayout(pane);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(0);
  return l;
}

// The four kinds whose value lives on the service. Only Level is pills; the other three are
// switches in switches_.
bool isNoticeControl(RowKind k) {
  return k == RowKind::Level || k == RowKind::Category || k == RowKind::Quiet ||
         k == RowKind::Device;
}

}  // namespace

// about_ is set only in build(), so it serves as the marker that the page exists. On the shown
// event, load() already loads start at login and the account when it builds now; they are
// refreshed here only when the page was built before.
SettingsWindow::SettingsWindow(QWidget* window, Native& native, Loop& loop, Rand rand,
                               const QString& prefsFile, views::Confirm& confirm)
    : window_(window),
      native_(native),
      loop_(loop),
      client_(native, loop, std::move(rand)),
      prefs_(prefsFile),
      confirm_(confirm) {
  std::weak_ptr<bool> alive = alive_;
  native_.listen(event::kSettingsWindowShown, this, [this, alive](const QJsonValue&) {
    if (alive.expired() || load()) return;
    loadAutostart();
    loadAccount();
  });
  native_.listen(event::kBound, this, [this, alive](const QJsonValue&) {
    // An account bound before the page is built is picked up by load() itself.
    if (!alive.expired() && about_) loadAccount();
  });
  native_.listen(event::kCheckUpdate, this, [this, alive](const QJsonValue&) {
    if (alive.expired()) return;
    // The page must exist before about_ can be used; load() does nothing if it already does.
    load();
    showPane(QStringLiteral("p-about"));
    about_->checkUpdate();
  });
  native_.listen(event::kUpdateAvailable, this, [this, alive](const QJsonValue& payload) {
    if (alive.expired() || !payload.isObject()) return;
    const UpdateInfo info = updateInfoFrom(payload.toObject());
    if (about_) return about_->offer(info);
    pendingOffer_ = info;  // the page turns to it when it loads
  });
  // Without a host window nothing will ever show it: the page runs unseen from the start.
  if (!window_) load();
}

// The order matters: build() creates the widgets that loadLocal and the other steps write to.
// std::exchange empties pendingOffer_, so a stored offer is made only once.
bool SettingsWindow::load() {
  if (about_) return false;
  build();
  loadLocal();
  loadAutostart();
  about_->loadVersion();
  if (pendingOffer_) about_->offer(*std::exchange(pendingOffer_, std::nullopt));
  loadAccount();
  return true;
}

SettingsWindow::~SettingsWindow() = default;

void SettingsWindow::build() {
  QWidget* root = views::pageRoot(window_, owned_, style::settingsWindowStyleSheet(),
                                  QStringLiteral("settings"));
  auto* row = new QHBoxLayout(root);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);

  // buildNav must run before the pane loop below, because it sizes tabs_ and the loop indexes into
  // it.
  QWidget* nav = buildNav(root);
  row->addWidget(nav);

  scroll_ = new QScrollArea(root);
  scroll_->setObjectName(QStringLiteral("content"));
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Tab goes from control to control; the area itself is no stop (it scrolls to the focus).
  scroll_->setFocusPolicy(Qt::NoFocus);
  auto* page = new QWidget(scroll_);
  page->setObjectName(QStringLiteral("page"));
  auto* pl = new QVBoxLayout(page);
  pl->setContentsMargins(20, 14, 20, 14);
  pl->setSpacing(0);
  scroll_->setWidget(page);
  row->addWidget(scroll_, 1);

  for (size_t i = 0; i < std::size(kPanes); ++i) {
    auto* pane = new QWidget(page);
    pane->setObjectName(QString::fromLatin1(kPanes[i].id));
    paneLayout(pane);
    pl->addWidget(pane);
    tabs_[i].pane = pane;
  }
  // The stretch pushes the panes to the top of the scrolled page.
  pl->addStretch(1);

  // 宠物
  buildRows(PaneId::Pet, tabs_[0].pane, qobject_cast<QVBoxLayout*>(tabs_[0].pane->layout()));

  // 提醒: everything in a body that is hidden while unbound.
  noticeBody_ = new QWidget(tabs_[1].pane);
  noticeBody_->setObjectName(QStringLiteral("notice-pane-body"));
  auto* body = paneLayout(noticeBody_);
  buildRows(PaneId::Notice, noticeBody_, body);
  // The error label starts empty and hidden; pushPrefs shows it after a failed send.
  noticeError_ =
      views::label(noticeBody_, {}, QStringLiteral("err"), QStringLiteral("notice-error"));
  noticeError_->setWordWrap(true);
  noticeError_->hide();
  body->addSpacing(10);
  body->addWidget(noticeError_);
  tabs_[1].pane->layout()->addWidget(noticeBody_);
  noticeBody_->hide();
  // Needs level_ and the switches, so it must come after buildRows. The body is shown and the
  // controls enabled only by loadAccount.
  setNoticeEnabled(false);

  // 账号
  account_ = std::make_unique<settings::AccountPane>(tabs_[2].pane);
  connect(account_->unbindButton(), &QPushButton::clicked, this, [this] { unbind(); });
  connect(account_->bindButton(), &QPushButton::clicked, this,
          [this] { native_.openWindow(labels::kBind); });

  // 关于
  about_ = new settings::AboutPane(tabs_[3].pane, native_);

  // showPane uses scroll_ and every tab, so it runs last.
  showPane(QStringLiteral("p-pet"));
}

QWidget* SettingsWindow::buildNav(QWidget* parent) {
  auto* nav = new QFrame(parent);
  nav->setObjectName(QStringLiteral("nav"));
  nav->setFixedWidth(kNavWidth);
  auto* l = new QVBoxLayout(nav);
  l->setContentsMargins(10, 14, 10, 14);
  l->setSpacing(2);
  tabs_.resize(std::size(kPanes));
  for (size_t i = 0; i < std::size(kPanes); ++i) {
    const QString id = QString::fromLatin1(kPanes[i].id);
    // The object name is "tab-" followed by the id without its "p-", for example "tab-about".
    QPushButton* b = views::button(nav, u8(kPanes[i].tab), QStringLiteral("tab"),
                                   QStringLiteral("tab-") + id.mid(2));
    b->setProperty("pane", id);
    // A column of tabs: screen readers hear page tabs, the one showing selected, and the arrow
    // keys move along them, showing each pane as they go (as they do along pills).
    b->setCheckable(true);
    b->setAutoExclusive(true);
    views::setAccessibleRole(b, QAccessible::PageTab);
    connect(b, &QPushButton::clicked, this, [this, id] { showPane(id); });
    l->addWidget(b);
    tabs_[i].button = b;
  }
  l->addStretch(1);
  return nav;
}

// `first` is true only while placing the pane's first row, so only a heading on that row gets it.
void SettingsWindow::buildRows(PaneId pane, QWidget* into, QVBoxLayout* l) {
  bool first = true;
  for (const RowSpec& r : kRows) {
    if (r.pane != pane) continue;
    if (r.heading) {
      l->addWidget(views::settingsHeading(into, u8(r.heading), first));
    }
    first = false;
    const QString sub = r.sub ? u8(r.sub) : QString();
    auto* row = new views::SettingsRow(into, u8(r.title), r.sub ? &sub : nullptr, control(r, into));
    // A switch has no text of its own: it is named after its row, and the second line tells more.
    row->control()->setAccessibleName(row->title()->text());
    if (r.sub) row->control()->setAccessibleDescription(sub);
    if (r.subName) row->sub()->setObjectName(QString::fromLatin1(r.subName));
    // Kept so that fillNotice can replace the table's default hours with the loaded ones.
    if (r.kind == RowKind::Quiet) quietRange_ = row->sub();
    l->addWidget(row);
  }
}

// Size and Level become pills; every other kind becomes a switch, stored in switches_ by its
// object name.
QWidget* SettingsWindow::control(const RowSpec& r, QWidget* parent) {
  const QString name = QString::fromLatin1(r.name);
  if (r.kind == RowKind::Size || r.kind == RowKind::Level) {
    const bool size = r.kind == RowKind::Size;
    auto* pills =
        size ? new views::Pills(
                   parent, name,
                   choices(std::begin(settings::kSizeChoices), std::end(settings::kSizeChoices)))
             : new views::Pills(
                   parent, name,
                   choices(std::begin(settings::kLevelChoices), std::end(settings::kLevelChoices)));
    if (size) {
      size_ = pills;
      connect(pills, &views::Pills::picked, this, [this](const QString& v) {
        prefs_.set(Pref::Size, v);
        // Every pick, the same size too: the pet window reloads its sheet on it.
        native_.emitEvent(event::kTray, QStringLiteral("size"));
      });
    } else {
      level_ = pills;
      connect(pills, &views::Pills::picked, this, [this](const QString& v) {
        // The patch carries only `level`; the other notice preferences are not resent.
        pushPrefs({{QStringLiteral("level"), v}});
      });
    }
    return pills;
  }
  auto* sw = new views::Switch(parent, loop_, name);
  switches_[name] = sw;
  // Capturing `r` by reference holds because it is an element of kRows, which has static storage.
  connect(sw, &views::Switch::clicked, this, [this, &r](bool on) { onFlip(r, on); });
  return sw;
}

// An unknown id returns early and leaves the current pane showing. The "tab on" class set here is
// what currentPane reads back, and the scroll returns to the top on every switch.
void SettingsWindow::showPane(const QString& id) {
  bool known = false;
  for (const Tab& t : tabs_) known = known || t.pane->objectName() == id;
  if (!known) return;
  for (const Tab& t : tabs_) {
    const bool on = t.pane->objectName() == id;
    t.pane->setVisible(on);
    views::setClass(t.button, on ? QStringLiteral("tab on") : QStringLiteral("tab"));
    if (on) t.button->setChecked(true);
  }
  std::vector<QAbstractButton*> buttons;
  for (const Tab& t : tabs_) buttons.push_back(t.button);
  views::tabStopOnChosen(buttons);
  scroll_->verticalScrollBar()->setValue(0);
}

// Returns empty before the page is built, when tabs_ is still empty.
QString SettingsWindow::currentPane() const {
  for (const Tab& t : tabs_)
    if (views::classesOf(t.button).contains(QStringLiteral("on"))) return t.pane->objectName();
  return {};
}

void SettingsWindow::loadLocal() {
  // "medium" is used when the store has no size.
  size_->setValue(prefs_.text(Pref::Size).value_or(QStringLiteral("medium")));
  // The table's static check guarantees that these kinds carry a pref, and control() made a switch
  // for each of them, so at() and the dereference both find their targets.
  for (const RowSpec& r : kRows)
    if (r.kind == RowKind::Local || r.kind == RowKind::AutoUpdate)
      switches_.at(QString::fromLatin1(r.name))->setOn(prefs_.on(*r.pref));
}

void SettingsWindow::loadAutostart() {
  std::weak_ptr<bool> alive = alive_;
  native_.autostartGet([this, alive](const Result<bool>& r) {
    if (alive.expired()) return;
    // A failed read or a missing value shows the switch off.
    switches_.at(QStringLiteral("sw-autostart"))->setOn(r.ok && r.value.value_or(false));
  });
}

void SettingsWindow::onFlip(const RowSpec& r, bool on) {
  const QString field = r.field ? QString::fromLatin1(r.field) : QString();
  switch (r.kind) {
    case RowKind::Local:
      prefs_.set(*r.pref, on ? QStringLiteral("1") : QStringLiteral("0"));
      return;
    case RowKind::Autostart:
      native_.autostartSet(on);  // a refusal is not reported
      return;
    case RowKind::AutoUpdate:
      prefs_.set(*r.pref, on ? QStringLiteral("1") : QStringLiteral("0"));
      native_.updateAutoSet(on);
      return;
    case RowKind::Category:
      // This does nothing without a session or for a category the account does not list;
      // fillNotice keeps those switches disabled anyway.
      if (session_ && session_->categories.contains(field))
        pushPrefs({{QStringLiteral("categories"), QJsonObject{{field, on}}}});
      return;
    case RowKind::Quiet: {
      // The hours as loaded travel with the new state: only `enabled` changes.
      if (!session_) return;
      const QuietHours& q = session_->device.prefs.quiet;
      // Example: with hours 23:00 and 08:00 loaded, turning the switch off sends enabled false,
      // start 23:00 and end 08:00.
      pushPrefs({{QStringLiteral("quiet"), QJsonObject{{QStringLiteral("enabled"), on},
                                                       {QStringLiteral("start"), q.start},
                                                       {QStringLiteral("end"), q.end}}}});
      return;
    }
    case RowKind::Device:
      // Sends the field as the key, so flipping sw-lock on sends {"lock_hide": true}.
      pushPrefs({{field, on}});
      return;
    // Pills report through `picked` in control() and never reach this switch.
    case RowKind::Size:
    case RowKind::Level:
      return;
  }
}

// Each push takes the next number. Example: pushes 1 and 2 go out and 2 answers first, so
// appliedSeq_ becomes 2; when 1 answers later, 1 > 2 fails and the device from 2 stays.
void SettingsWindow::pushPrefs(const QJsonObject& patch) {
  const quint64 seq = ++pushSeq_;
  std::weak_ptr<bool> alive = alive_;
  client_.settings(patch, [this, alive, seq](const ApiResult<DeviceInfo>& r) {
    if (alive.expired()) return;
    if (!r.ok) {
      // The control keeps what the user gave it; the note stays until another failure.
      const QString message = views::plainText(r.error.message, kMessageChars);
      noticeError_->setText(message.isEmpty() ? QStringLiteral("没有保存成功，请稍后再试")
                                              : message);
      noticeError_->show();
      return;
    }
    // Answers may cross: an older one must not undo a newer one's device.
    if (session_ && seq > appliedSeq_) {
      appliedSeq_ = seq;
      session_->device = r.value;
    }
    // This is sent after every successful answer, even when the device was not replaced.
    native_.emitEvent(event::kSettingsChanged);
  });
}

void SettingsWindow::loadAccount() {
  // Each call bumps the counter, so a callback from an earlier call sees a different gen and
  // stops.
  const quint64 gen = ++accountGen_;
  std::weak_ptr<bool> alive = alive_;
  client_.hasToken([this, alive, gen](bool bound) {
    if (alive.expired() || gen != accountGen_) return;
    account_->showBound(bound);
    noticeBody_->setVisible(bound);
    if (!bound) {
      session_.reset();
      setNoticeEnabled(false);
      return;
    }
    client_.session([this, alive, gen](const ApiResult<SessionInfo>& r) {
      // A failed read leaves every field as it was.
      if (alive.expired() || gen != accountGen_ || !r.ok) return;
      session_ = r.value;
      // Answers to pushes sent before this read can no longer replace the device this read just
      // stored.
      appliedSeq_ = pushSeq_;
      account_->fill(r.value);
      fillNotice(r.value);
    });
  });
}

// Only valid after build(); level_ and every switch named here must exist.
void SettingsWindow::setNoticeEnabled(bool enabled) {
  level_->setEnabled(enabled);
  for (const RowSpec& r : kRows)
    if (isNoticeControl(r.kind) && r.kind != RowKind::Level)
      switches_.at(QString::fromLatin1(r.name))->setEnabled(enabled);
}

void SettingsWindow::fillNotice(const SessionInfo& s) {
  // Until a session is read the notice controls stay disabled: a change would be sent
  // against preferences (the quiet hours above all) this window has never seen.
  setNoticeEnabled(true);
  // This also runs again after each account load, because it is called from there.
  const DevicePrefs& p = s.device.prefs;
  level_->setValue(p.level);
  for (const RowSpec& r : kRows) {
    if (!isNoticeControl(r.kind) || r.kind == RowKind::Level) continue;
    views::Switch* sw = switches_.at(QString::fromLatin1(r.name));
    const QString field = QString::fromLatin1(r.field);
    switch (r.kind) {
      case RowKind::Category: {
        // Categories the account does not offer stay off and take no clicks.
        const bool listed = s.categories.contains(field);
        sw->setEnabled(listed);
        sw->setOn(listed && p.category(field).value_or(false));
        break;
      }
      case RowKind::Quiet:
        sw->setOn(p.quiet.enabled);
        // Builds text such as "23:00 – 08:00，宠物睡觉，提醒攒着" from the loaded hours.
        quietRange_->setText(views::plainText(p.quiet.start, kClockChars) + QStringLiteral(" – ") +
                             views::plainText(p.quiet.end, kClockChars) + kQuietTail);
        break;
      // Only Device rows reach this branch. A field other than lock_hide or mute_phone reads
      // receive_visits.
      default:
        sw->setOn(field == QLatin1String("lock_hide")    ? p.lock_hide
                  : field == QLatin1String("mute_phone") ? p.mute_phone
                                                         : p.receive_visits);
        break;
    }
  }
}

void SettingsWindow::unbind() {
  // Blocks a second question while one is open or a logout is still pending.
  if (unbinding_) return;
  unbinding_ = true;
  std::weak_ptr<bool> alive = alive_;
  confirm_.ask(QStringLiteral("解除绑定"), kUnbindQuestion, [this, alive](bool yes) {
    if (alive.expired()) return;
    if (!yes) {
      unbinding_ = false;
      return;
    }
    // The token goes whether or not the service heard of it; a failure is not shown.
    client_.logout([this, alive](const ApiResult<QJsonValue>&) {
      if (alive.expired()) return;
      unbinding_ = false;
      // loadAccount then reads the token again and shows whatever bound state it finds.
      native_.emitEvent(event::kSessionRevoked,
                        toJson(RevokedPayload{QStringLiteral("logout"),
                                              QStringLiteral("已在这台电脑上解除绑定")}));
      loadAccount();
    });
  });
}

}  // namespace kv
