/*
 * Defines the strings that bridge_names.h and bridge_port.h declare: command names in snake case,
 * event names in kebab case, window labels and the credential failure text. Each is built once at
 * start-up, so every caller passes the same QString objects. The texts are what crosses the
 * bridge; a C++ constant's name need not match its text, as the "desktop-" events below show.
 */
#include "common/bridge_names.h"

#include "common/bridge_port.h"

namespace kv {

namespace cmd {
// Each command text is its constant's name in snake case, e.g. kPetHitRects is "pet_hit_rects".
const QString kInstallationId = QStringLiteral("installation_id");
const QString kSystemInfo = QStringLiteral("system_info");
const QString kTokenGet = QStringLiteral("token_get");
const QString kTokenSet = QStringLiteral("token_set");
const QString kTokenClear = QStringLiteral("token_clear");
const QString kQrSvg = QStringLiteral("qr_svg");
const QString kApiCall = QStringLiteral("api_call");
const QString kDebugLog = QStringLiteral("debug_log");
const QString kOpenUrl = QStringLiteral("open_url");
const QString kPetWorkArea = QStringLiteral("pet_work_area");
const QString kMonitorAreaAt = QStringLiteral("monitor_area_at");
const QString kPetMove = QStringLiteral("pet_move");
const QString kPetFocus = QStringLiteral("pet_focus");
const QString kPetUnfocus = QStringLiteral("pet_unfocus");
const QString kPetPosition = QStringLiteral("pet_position");
const QString kPetDrag = QStringLiteral("pet_drag");
const QString kPetHitRects = QStringLiteral("pet_hit_rects");
const QString kPetCursor = QStringLiteral("pet_cursor");
const QString kVisitorShow = QStringLiteral("visitor_show");
const QString kVisitorMove = QStringLiteral("visitor_move");
const QString kVisitorHitRects = QStringLiteral("visitor_hit_rects");
const QString kOpenWindow = QStringLiteral("open_window");
const QString kCloseWindow = QStringLiteral("close_window");
const QString kForegroundBusy = QStringLiteral("foreground_busy");
const QString kScreenLocked = QStringLiteral("screen_locked");
const QString kUserIdleSeconds = QStringLiteral("user_idle_seconds");
const QString kFrontWindow = QStringLiteral("front_window");
const QString kWindowList = QStringLiteral("window_list");
const QString kAutostartGet = QStringLiteral("autostart_get");
const QString kAutostartSet = QStringLiteral("autostart_set");
const QString kTrayUpdate = QStringLiteral("tray_update");
const QString kUpdateCheck = QStringLiteral("update_check");
const QString kUpdateInstall = QStringLiteral("update_install");
const QString kUpdateAutoSet = QStringLiteral("update_auto_set");
const QString kUpdateApply = QStringLiteral("update_apply");
// Defined after every constant it lists: within one file, namespace-scope variables are
// initialized in the order they are defined, so each element copies a string that is already
// built. The size 35 must equal the count of initializers; fewer would leave empty names at the
// end, and more would not compile.
const std::array<QString, 35> kAll{
    kInstallationId,  kSystemInfo,  kTokenGet,      kTokenSet,       kTokenClear,
    kQrSvg,           kApiCall,     kDebugLog,      kOpenUrl,        kPetWorkArea,
    kMonitorAreaAt,   kPetMove,     kPetFocus,      kPetUnfocus,     kPetPosition,
    kPetDrag,         kPetHitRects, kPetCursor,     kVisitorShow,    kVisitorMove,
    kVisitorHitRects, kOpenWindow,  kCloseWindow,   kForegroundBusy, kScreenLocked,
    kUserIdleSeconds, kFrontWindow, kWindowList,    kAutostartGet,   kAutostartSet,
    kTrayUpdate,      kUpdateCheck, kUpdateInstall, kUpdateAutoSet,  kUpdateApply};

}  // namespace cmd

namespace event {
// Event texts use hyphens, unlike the commands' underscores.
const QString kPetMouseUp = QStringLiteral("pet-mouse-up");
// labels::kBind followed by "-window-shown"; the settings event below is built the same way. Only
// these two labels have such an event here.
const QString kBindWindowShown = QStringLiteral("bind-window-shown");
const QString kSettingsWindowShown = QStringLiteral("settings-window-shown");
const QString kTray = QStringLiteral("tray");
const QString kCheckUpdate = QStringLiteral("check-update");
const QString kUpdateAvailable = QStringLiteral("update-available");
const QString kUpdateReady = QStringLiteral("update-ready");
const QString kUpdateProgress = QStringLiteral("update-progress");
// These three carry a "desktop-" prefix that their constant names drop, e.g. kBound is
// "desktop-bound".
const QString kSessionRevoked = QStringLiteral("desktop-session-revoked");
const QString kBound = QStringLiteral("desktop-bound");
const QString kSettingsChanged = QStringLiteral("desktop-settings-changed");
const QString kVisitorArrive = QStringLiteral("visitor-arrive");
const QString kVisitorGreet = QStringLiteral("visitor-greet");
const QString kVisitorPresent = QStringLiteral("visitor-present");
const QString kPetPlace = QStringLiteral("pet-place");
}  // namespace event

namespace labels {
// Window labels, which are also the <label> part of the window-shown events.
const QString kPet = QStringLiteral("pet");
const QString kVisitor = QStringLiteral("visitor");
const QString kBind = QStringLiteral("bind");
const QString kSettings = QStringLiteral("settings");
}  // namespace labels

// Declared in bridge_port.h, which is why that header is included. The text is upper case with an
// underscore, unlike the command and event names.
const QString kKeychainDenied = QStringLiteral("KEYCHAIN_DENIED");

}  // namespace kv
