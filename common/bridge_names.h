#pragma once
// The names both layers use on the bridge: commands, events and window labels. Their texts are
// the contract between the layers and must not change. They are QString constants so that a
// call passes them without converting or allocating (pet_move and pet_hit_rects run every
// frame), defined once in bridge_names.cpp: as inline variables every file that includes this
// one carried its own start-up code for all of them.

#include <QString>
#include <array>

namespace kv {

namespace cmd {
// Services
extern const QString kInstallationId;
extern const QString kSystemInfo;
extern const QString kTokenGet;
extern const QString kTokenSet;
extern const QString kTokenClear;
extern const QString kQrSvg;
extern const QString kApiCall;
extern const QString kDebugLog;
extern const QString kOpenUrl;
// Windows
extern const QString kPetWorkArea;
extern const QString kMonitorAreaAt;
extern const QString kPetMove;
extern const QString kPetFocus;
// Gives the keyboard back to the program that had it before pet_focus.
extern const QString kPetUnfocus;
extern const QString kPetPosition;
extern const QString kPetDrag;
extern const QString kPetHitRects;
extern const QString kPetCursor;
extern const QString kVisitorShow;
extern const QString kVisitorMove;
extern const QString kVisitorHitRects;
extern const QString kOpenWindow;
extern const QString kCloseWindow;
// Desktop observation
extern const QString kForegroundBusy;
extern const QString kScreenLocked;
extern const QString kUserIdleSeconds;
extern const QString kFrontWindow;
extern const QString kWindowList;
// Tray, autostart, updates
extern const QString kAutostartGet;
extern const QString kAutostartSet;
extern const QString kTrayUpdate;
extern const QString kUpdateCheck;
extern const QString kUpdateInstall;
extern const QString kUpdateAutoSet;
extern const QString kUpdateApply;

// Every command above: the native layer registers exactly these.
extern const std::array<QString, 35> kAll;
}  // namespace cmd

namespace event {
// The mouse button went up while the pet was being dragged.
extern const QString kPetMouseUp;
// open_window showed that window; "<label>-window-shown".
extern const QString kBindWindowShown;
extern const QString kSettingsWindowShown;
// A tray menu item for the windows; the payload is its id.
extern const QString kTray;
extern const QString kCheckUpdate;
extern const QString kUpdateAvailable;
extern const QString kUpdateReady;
extern const QString kUpdateProgress;
extern const QString kSessionRevoked;
extern const QString kBound;
extern const QString kSettingsChanged;
extern const QString kVisitorArrive;
extern const QString kVisitorGreet;
// The visitor window has guests on screen (`present` true) or nobody any more.
extern const QString kVisitorPresent;
// While guests are on screen: where the pet's clickable box (`pet`, null on a trip) and its
// bubble and card (`views`) lie on screen, logical pixels, and whether it is `away`.
extern const QString kPetPlace;
}  // namespace event

namespace labels {
extern const QString kPet;
extern const QString kVisitor;
extern const QString kBind;
extern const QString kSettings;
}  // namespace labels

}  // namespace kv
