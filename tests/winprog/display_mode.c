// Changes the display mode the way Windows' display settings do (a Wine program can't be
// told of a mode change made behind its back with xrandr). Prints the screen size before and
// after. Usage: display_mode.exe [WIDTH HEIGHT]
#include <stdio.h>
#include <stdlib.h>
#include <windows.h>

int main(int argc, char** argv) {
  printf("before %d x %d\n", GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
  if (argc < 3) return 0;
  DEVMODEW dm = {0};
  dm.dmSize = sizeof dm;
  dm.dmPelsWidth = (DWORD)atoi(argv[1]);
  dm.dmPelsHeight = (DWORD)atoi(argv[2]);
  dm.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT;
  const LONG r = ChangeDisplaySettingsExW(NULL, &dm, NULL, 0, NULL);
  printf("change %ld; after %d x %d\n", r, GetSystemMetrics(SM_CXSCREEN),
         GetSystemMetrics(SM_CYSCREEN));
  return r == DISP_CHANGE_SUCCESSFUL ? 0 : 1;
}
