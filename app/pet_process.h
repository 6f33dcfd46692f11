#pragma once
// The running program: host windows and commands, then the interface layer's controllers over
// the bridge. Shared by main() and the benchmark programs so they measure the real thing.

#include "common/loop.h"
#include "common/paths.h"
#include "common/platform_look.h"
#include "common/random.h"
#include "native/host/host.h"
#include "ui/api/client.h"
#include "ui/bind-window/bind_window.h"
#include "ui/native/gateway.h"
#include "ui/pet-window/pet_parts.h"
#include "ui/settings-window/settings_window.h"
#include "ui/views/confirm_dialog.h"
#include "ui/visitor-window/visitor_window.h"

namespace kv {

// Before the application object exists.
inline void prepareProcessEnvironment() { platform::prepareQtEnvironment(); }

// The controllers and their concerns over the host's windows and bridge.
struct PetProcess {
  explicit PetProcess(Host& host, Loop& loop)
      : parts(host.window(labels::kPet), host.bridge(), loop,
              PetPartsOptions{.prefsFile = paths::prefsFile(),
                              .loopbackOrigins = host.endpoints().pictureOrigins}),
        pet(parts.pet),
        bind(host.window(labels::kBind), parts.native, loop, systemRand(),
             BindWindow::Start::Later),
        unbindQuestion(host.window(labels::kSettings)),
        settings(host.window(labels::kSettings), parts.native, loop, systemRand(),
                 paths::prefsFile(), unbindQuestion),
        visitor(host.window(labels::kVisitor), parts.native, parts.api, parts.images, loop) {}

  PetParts parts;
  PetWindow& pet;
  BindWindow bind;
  views::MessageBoxConfirm unbindQuestion;
  SettingsWindow settings;
  // Friends' pets walking in, over the pet window's bridge, service client and pictures.
  VisitorWindow visitor;
};

}  // namespace kv
