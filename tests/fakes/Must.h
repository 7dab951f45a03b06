#pragma once
// Fixture set-up that cannot go on when a step fails: fixtures built in
// constructors cannot use QVERIFY, and a half-prepared folder would make the
// test fail later for the wrong reason.

#include <QtGlobal>

inline void Must(bool ok, const char* what) {
  if (!ok) qFatal("test set-up failed: %s", what);
}
