#pragma once
// Small helpers for tests of Qt windows over virtual time.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QWidget>

#include "common/loop.h"

namespace kv::test {

// Lets `ms` of virtual time pass in steps of 50 ms, with Qt's own events handled between.
inline void pump(ManualLoop& loop, qint64 ms) {
  for (qint64 t = 0; t <= ms; t += 50) {
    QCoreApplication::processEvents();
    loop.advance(50);
  }
  QCoreApplication::processEvents();
}

// The child of `root` with that object name; a test failure when there is none.
template <class T = QWidget>
T* childOf(const QWidget* root, const char* name) {
  T* w = root->findChild<T*>(QString::fromLatin1(name));
  EXPECT_NE(w, nullptr) << name;
  return w;
}

}  // namespace kv::test
