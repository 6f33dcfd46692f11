// The real program with its pet kept walking, for the walking CPU figure.
#include <QApplication>
#include <string_view>

#include "app/pet_process.h"
#include "native/windows/desktop_hints.h"

// --moves=qt|quiet|muted: how the window shell moves the walking pet, for comparing the
// platform's own ways of moving in one run (muted, all of them, is what the program does).
int main(int argc, char** argv) {
  Q_INIT_RESOURCE(assets);
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a == "--moves=qt") kv::desktop::usePlatformMoves(false);
    if (a == "--moves=quiet") kv::desktop::usePlatformMoves(true, false);
  }
  kv::prepareProcessEnvironment();
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  auto guard = kv::InstanceGuard::claim(kv::InstanceGuard::productKey());
  if (!guard) return 0;
  kv::QtLoop loop;
  kv::Host host(loop, std::move(guard));
  host.createWindows();
  host.setup();
  kv::PetProcess process(host, loop);
  process.boot();
  // Whenever it stops (time over, range end), set off again.
  std::function<void()> keepWalking = [&] {
    if (process.pet.state().mode != kv::PetMode::walk) process.pet.startWalk();
    loop.after(500, keepWalking);
  };
  loop.after(1000, keepWalking);
  return app.exec();
}
