#pragma once
// The names both layers use on the bridge: commands, events and window labels. Their texts are
// the contract between the layers and must not change. They are QString constants so that a
// call passes them without converting or allocating (pet_move and pet_hit_rects run every
// frame).

#include <QString>
#include <array>

namespace kv {

namespace cmd {
// Services
inline const QString kInstallationId = QStringLiteral("installation_id");
inline const QString kSystemInfo = QStringLiteral("system_info");
inline const QString kTokenGet = QStringLiteral("token_get");
inline const QString kTokenSet = QStringLiteral("token_set");
inline const QString kTokenClear = QStringLiteral("token_clear");
inline const QString kQrSvg = QStringLiteral("qr_svg");
inline const QString kApiCall = QStringLiteral("api_call");
inline const QString kDebugLog = QStringLiteral("debug_log");
inline const QString kOpenUrl = QStringLiteral("open_url");
// Windows
inline const QString kPetWorkArea = QStringLiteral("pet_work_area");
inline const QString kMonitorAreaAt = QStringLiteral("monitor_area_at");
inline const QString kPetMove = QStringLiteral("pet_move");
inline const QString kPetFocus = QStringLiteral("pet_focus");
// Gives the keyboard back to the program that had it before pet_focus.
inline const QString kPetUnfocus = QStringLiteral("pet_unfocus");
inline const QString kPetPosition = QStringLiteral("pet_position");
inline const QString kPetDrag = QStringLiteral("pet_drag");
inline const QString kPetHitRects = QStringLiteral("pet_hit_rects");
inline const QString kPetCursor = QStringLiteral("pet_cursor");
inline const QString kVisitorShow = QStringLiteral("visitor_show");
inline const QString kVisitorMove = QStringLiteral("visitor_move");
inline const QString kVisitorHitRects = QStringLiteral("visitor_hit_rects");
inline const QString kOpenWindow = QStringLiteral("open_window");
inline const QString kCloseWindow = QStringLiteral("close_window");
// Desktop observation
inline const QString kForegroundBusy = QStringLiteral("foreground_busy");
inline const QString kScreenLocked = QStringLiteral("screen_locked");
inline const QString kUserIdleSeconds = QStringLiteral("user_idle_seconds");
inline const QString kFrontWindow = QStringLiteral("front_window");
inline const QString kWindowList = QStringLiteral("window_list");
// Tray, autostart, updates
inline const QString kAutostartGet = QStringLiteral("autostart_get");
inline const QString kAutostartSet = QStringLiteral("autostart_set");
inline const QString kTrayUpdate = QStringLiteral("tray_update");
inline const QString kUpdateCheck = QStringLiteral("update_check");
inline const QString kUpdateInstall = QStringLiteral("update_install");
inline const QString kUpdateAutoSet = QStringLiteral("update_auto_set");
inline const QString kUpdateApply = QStringLiteral("update_apply");

// Every command above: the native layer registers exactly these.
inline const std::array kAll{
    kInstallationId,  kSystemInfo,  kTokenGet,      kTokenSet,       kTokenClear,
    kQrSvg,           kApiCall,     kDebugLog,      kOpenUrl,        kPetWorkArea,
    kMonitorAreaAt,   kPetMove,     kPetFocus,      kPetUnfocus,     kPetPosition,
    kPetDrag,         kPetHitRects, kPetCursor,     kVisitorShow,    kVisitorMove,
    kVisitorHitRects, kOpenWindow,  kCloseWindow,   kForegroundBusy, kScreenLocked,
    kUserIdleSeconds, kFrontWindow, kWindowList,    kAutostartGet,   kAutostartSet,
    kTrayUpdate,      kUpdateCheck, kUpdateInstall, kUpdateAutoSet,  kUpdateApply,
};
}  // namespace cmd

namespace event {
// The mouse button went up while the pet was being dragged.
inline const QString kPetMouseUp = QStringLiteral("pet-mouse-up");
// open_window showed that window; "<label>-window-shown".
inline const QString kBindWindowShown = QStringLiteral("bind-window-shown");
inline const QString kSettingsWindowShown = QStringLiteral("settings-window-shown");
// A tray menu item for the windows; the payload is its id.
inline const QString kTray = QStringLiteral("tray");
inline const QString kCheckUpdate = QStringLiteral("check-update");
inline const QString kUpdateAvailable = QStringLiteral("update-available");
inline const QString kUpdateReady = QStringLiteral("update-ready");
inline const QString kUpdateProgress = QStringLiteral("update-progress");
inline const QString kSessionRevoked = QStringLiteral("desktop-session-revoked");
inline const QString kBound = QStringLiteral("desktop-bound");
inline const QString kSettingsChanged = QStringLiteral("desktop-settings-changed");
inline const QString kVisitorArrive = QStringLiteral("visitor-arrive");
inline const QString kVisitorGreet = QStringLiteral("visitor-greet");
// The visitor window has guests on screen (`present` true) or nobody any more.
inline const QString kVisitorPresent = QStringLiteral("visitor-present");
// While guests are on screen: where the pet's clickable box (`pet`, null on a trip) and its
// bubble and card (`views`) lie on screen, logical pixels, and whether it is `away`.
inline const QString kPetPlace = QStringLiteral("pet-place");
}  // namespace event

namespace labels {
inline const QString kPet = QStringLiteral("pet");
inline const QString kVisitor = QStringLiteral("visitor");
inline const QString kBind = QStringLiteral("bind");
inline const QString kSettings = QStringLiteral("settings");
}  // namespace labels

}  // namespace kv
