// The real program with its pet kept walking, for the walking CPU figure.
#include <QApplication>
#include <string_view>

#include "app/pet_process.h"
#ifndef _WIN32
#include "native/windows/x11/quiet_moves.h"
#endif

// --moves=qt|quiet|muted: how the X11 window shell moves the walking pet, for comparing the
// shell's move tricks in one run (muted, both tricks, is what the program does).
int main(int argc, char** argv) {
  Q_INIT_RESOURCE(assets);
#ifndef _WIN32
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a == "--moves=qt") kv::desktop::useQuietMoves(false);
    if (a == "--moves=quiet") kv::desktop::useQuietMoves(true, false);
  }
#endif
  kv::prepareProcessEnvironment();
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  kv::QtLoop loop;
  kv::Host host(loop);
  if (!host.claimSingleInstance()) return 0;
  host.createWindowsAndCommands();
  host.setup();
  kv::PetProcess process(host, loop);
  process.pet.boot();
  // Whenever it stops (time over, range end), set off again.
  std::function<void()> keepWalking = [&] {
    if (process.pet.state().mode != kv::PetMode::walk) process.pet.startWalk();
    loop.after(500, keepWalking);
  };
  loop.after(1000, keepWalking);
  return app.exec();
}
