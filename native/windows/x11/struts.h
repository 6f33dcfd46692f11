#pragma once
// The work area of one monitor from the panels' reserved edges (EWMH struts). Managers publish
// one work area for the whole root window, so a panel on one monitor would otherwise shorten
// every other monitor as well.

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "native/windows/geometry.h"

namespace kv::x11 {

// _NET_WM_STRUT_PARTIAL: left, right, top, bottom widths from the root's edges, then the start
// and end of each along its edge (left y, right y, top x, bottom x). A plain _NET_WM_STRUT
// reserves its edges along their whole length.
using Strut = std::array<uint32_t, 12>;

inline Strut fullStrut(uint32_t left, uint32_t right, uint32_t top, uint32_t bottom) {
  return {left, right, top, bottom, 0, ~0u, 0, ~0u, 0, ~0u, 0, ~0u};
}

// All in the root's physical pixels; a strut whose reserved band misses the monitor is left out.
inline PhysRect workFromStruts(const PhysRect& monitor, double rootW, double rootH,
                               const std::vector<Strut>& struts) {
  double left = monitor.x, top = monitor.y, right = monitor.x + monitor.w,
         bottom = monitor.y + monitor.h;
  auto overlaps = [](double lo, double hi, uint32_t start, uint32_t end) {
    return start <= end && double(start)<hi&& double(end) + 1> lo;
  };
  for (const Strut& s : struts) {
    if (s[0] > 0 && overlaps(monitor.y, monitor.y + monitor.h, s[4], s[5]) && s[0] > monitor.x)
      left = std::max(left, double(s[0]));
    if (s[1] > 0 && overlaps(monitor.y, monitor.y + monitor.h, s[6], s[7]) &&
        rootW - s[1] < monitor.x + monitor.w)
      right = std::min(right, rootW - s[1]);
    if (s[2] > 0 && overlaps(monitor.x, monitor.x + monitor.w, s[8], s[9]) && s[2] > monitor.y)
      top = std::max(top, double(s[2]));
    if (s[3] > 0 && overlaps(monitor.x, monitor.x + monitor.w, s[10], s[11]) &&
        rootH - s[3] < monitor.y + monitor.h)
      bottom = std::min(bottom, rootH - s[3]);
  }
  // A strut wider than the monitor leaves it no room: its own bounds are safer than nothing.
  if (right <= left || bottom <= top) return monitor;
  return {left, top, right - left, bottom - top};
}

}  // namespace kv::x11
