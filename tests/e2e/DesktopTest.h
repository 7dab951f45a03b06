#pragma once
// The frame every end-to-end test program shares: one private desktop for the
// whole program, a fresh application folder for each test function, and after
// a failure a screenshot before the program instances are ended.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTest>

#include "e2e/Desktop.h"

namespace tess::e2e {

class DesktopTest : public QObject {
  Q_OBJECT

 protected:
  // The whole content of a file, or "<unreadable>".
  static QByteArray ReadAll(const QString& path);

  Desktop desktop_;

 private slots:
  void initTestCase() { QVERIFY2(desktop_.start(), qPrintable(desktop_.error())); }

  void init() { QVERIFY2(desktop_.makeAppDir(), qPrintable(desktop_.error())); }

  void cleanup() {
    if (QTest::currentTestFailed())
      desktop_.screenshotForFailure(QString::fromLatin1(QTest::currentTestFunction()));
    desktop_.stopPrograms();
  }
};

}  // namespace tess::e2e
