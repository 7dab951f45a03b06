// When the clipboard is taken over from an owner that quit: only the text the
// watcher stored from that very owner, and only while keeping is on.

#include <QTest>

#include "platform/ClipboardKeeper.h"

using tess::ClipboardKeeper;

class ClipboardKeeperTest : public QObject {
  Q_OBJECT

 private slots:
  void ownerGone_data() {
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("expected");  // null: the clipboard is left empty

    // Steps: "read" (the watcher reads the current owner), "keep:T" (and stores
    // T from that read), "change" (a new owner, or emptied on purpose), "on"/"off".
    QTest::newRow("stored text comes back") << QStringList{"on", "read", "keep:uno"} << QStringLiteral("uno");
    QTest::newRow("keeping off") << QStringList{"read", "keep:uno"} << QString();
    QTest::newRow("switched off later") << QStringList{"on", "read", "keep:uno", "off"} << QString();
    QTest::newRow("secret or picture: nothing kept")
        << QStringList{"on", "read", "keep:uno", "read", "keep:"} << QString();
    QTest::newRow("new owner not read yet") << QStringList{"on", "read", "keep:uno", "change"} << QString();
    QTest::newRow("new owner read and stored")
        << QStringList{"on", "read", "keep:uno", "change", "read", "keep:due"} << QStringLiteral("due");
    // The read was of the owner before: its text must not stand for the new one.
    QTest::newRow("stored after the owner changed")
        << QStringList{"on", "read", "change", "keep:uno"} << QString();
  }
  void ownerGone() {
    QFETCH(QStringList, steps);
    QFETCH(QString, expected);
    ClipboardKeeper keeper;
    uint64_t readAt = 0;
    for (const QString& step : steps) {
      if (step == QLatin1String("on") || step == QLatin1String("off")) keeper.SetOn(step == QLatin1String("on"));
      else if (step == QLatin1String("read")) readAt = keeper.Generation();
      else if (step == QLatin1String("change")) keeper.OwnerChanged();
      else if (step.startsWith(QLatin1String("keep:"))) keeper.Keep(step.mid(5), readAt);
    }
    const std::optional<QString> restored = keeper.OwnerGone();
    QCOMPARE(restored.value_or(QString()), expected);
    QCOMPARE(restored.has_value(), !expected.isNull());
  }
};

QTEST_GUILESS_MAIN(ClipboardKeeperTest)
#include "test_clipboardkeeper.moc"
