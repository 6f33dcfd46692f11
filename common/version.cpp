#include "common/version.h"

namespace kv {

namespace {

bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// The leading digits of a part without leading zeros; compared by length, then text, this
// orders numbers of any size without overflow.
QStringView leadingNumber(QStringView part) {
  qsizetype end = 0;
  while (end < part.size() && isDigit(part[end])) ++end;
  qsizetype start = 0;
  while (start < end && part[start] == u'0') ++start;
  return part.sliced(start, end - start);
}

// Returns the next dot-separated part and moves `rest` past it; an exhausted text yields "".
QStringView takePart(QStringView& rest, bool& exhausted) {
  if (exhausted) return {};
  const qsizetype dot = rest.indexOf(u'.');
  if (dot < 0) {
    exhausted = true;
    return rest;
  }
  const QStringView part = rest.first(dot);
  rest = rest.sliced(dot + 1);
  return part;
}

}  // namespace

int compareVersion(QStringView a, QStringView b) {
  bool doneA = false, doneB = false;
  for (int i = 0; i < 3; ++i) {
    const QStringView x = leadingNumber(takePart(a, doneA));
    const QStringView y = leadingNumber(takePart(b, doneB));
    if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
    const int c = x.compare(y);
    if (c != 0) return c < 0 ? -1 : 1;
  }
  return 0;
}

bool isReleaseVersion(QStringView v) {
  int groups = 0;
  qsizetype run = 0;
  for (const QChar c : v) {
    if (isDigit(c)) {
      ++run;
    } else if (c == u'.' && run > 0 && groups < 2) {
      ++groups;
      run = 0;
    } else {
      return false;
    }
  }
  return run > 0 && groups == 2;
}

bool mustUpdate(QStringView running, QStringView minimum) {
  return isReleaseVersion(minimum) && compareVersion(running, minimum) < 0;
}

}  // namespace kv
