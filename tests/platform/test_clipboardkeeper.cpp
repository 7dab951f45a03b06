// When the clipboard is taken over from an owner that quit: only the text the
// watcher stored from that very owner, and only while keeping is on.

#include <QTest>

#include "platform/ClipboardKeeper.h"

using tess::ClipboardKeeper;
using tess::SeenSecrets;

class ClipboardKeeperTest : public QObject {
  Q_OBJECT

 private slots:
  void ownerGone_data() {
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("expected");  // null: the clipboard is left empty

    // Steps: "read" (the watcher reads the current owner), "keep:T" (and stores
    // T from that read), "change" (a new owner, or emptied on purpose), "on"/"off",
    // "gone" (the owner quits; without it, it quits after the last step),
    // "secret:T" (T was offered with the password manager's mark).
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
    // Storing lets events run: the owner may quit between the read and the keep.
    QTest::newRow("owner quit while its text was stored")
        << QStringList{"on", "read", "gone", "keep:uno"} << QStringLiteral("uno");
    QTest::newRow("quit while stored, then a new owner")
        << QStringList{"on", "read", "gone", "change", "keep:uno"} << QString();
    QTest::newRow("quit while stored, a secret") << QStringList{"on", "read", "gone", "keep:"} << QString();
    QTest::newRow("quit while stored, keeping off") << QStringList{"read", "gone", "keep:uno"} << QString();
    QTest::newRow("quit while stored, given back once")
        << QStringList{"on", "read", "gone", "keep:uno", "keep:uno"} << QStringLiteral("uno");
    QTest::newRow("quit before the read") << QStringList{"on", "gone", "read", "keep:uno"} << QString();
    // A desktop's own keeper offers a password again without its mark.
    QTest::newRow("a secret offered again without the mark")
        << QStringList{"on", "secret:pw", "change", "read", "keep:pw"} << QString();
    QTest::newRow("a secret, its owner quit while stored")
        << QStringList{"on", "secret:pw", "read", "gone", "keep:pw"} << QString();
    QTest::newRow("stored before it was seen as a secret")
        << QStringList{"on", "read", "keep:pw", "secret:pw"} << QString();
    QTest::newRow("another text after a secret")
        << QStringList{"on", "secret:pw", "change", "read", "keep:uno"} << QStringLiteral("uno");
  }
  void ownerGone() {
    QFETCH(QStringList, steps);
    QFETCH(QString, expected);
    ClipboardKeeper keeper;
    uint64_t readAt = 0;
    QStringList restored;  // every text handed back, by either call
    auto note = [&](const std::optional<QString>& text) {
      if (text) restored << *text;
    };
    for (const QString& step : steps) {
      if (step == QLatin1String("on") || step == QLatin1String("off")) keeper.SetOn(step == QLatin1String("on"));
      else if (step == QLatin1String("read")) readAt = keeper.Generation();
      else if (step == QLatin1String("change")) keeper.OwnerChanged();
      else if (step == QLatin1String("gone")) note(keeper.OwnerGone());
      else if (step.startsWith(QLatin1String("keep:"))) note(keeper.Keep(step.mid(5), readAt));
      else if (step.startsWith(QLatin1String("secret:"))) keeper.Secrets().NoteText(step.mid(7));
    }
    if (!steps.contains(QLatin1String("gone"))) note(keeper.OwnerGone());
    QCOMPARE(restored, expected.isNull() ? QStringList() : QStringList{expected});
  }

  // The newest few secrets are known, by a digest that means nothing without
  // this run's key.
  void secretsRemembered() {
    SeenSecrets secrets;
    for (int i = 0; i <= SeenSecrets::kRemembered; ++i) secrets.NoteText(QStringLiteral("segreto %1").arg(i));
    QVERIFY(!secrets.Seen(QStringLiteral("segreto 0")));  // the oldest went
    for (int i = 1; i <= SeenSecrets::kRemembered; ++i) QVERIFY(secrets.Seen(QStringLiteral("segreto %1").arg(i)));
    QVERIFY(!secrets.Seen(QStringLiteral("segreto")));
    QVERIFY(!secrets.Seen(QString()));
    // Noted again, an old secret becomes the newest.
    secrets.NoteText(QStringLiteral("segreto 1"));
    secrets.NoteText(QStringLiteral("altro"));
    QVERIFY(secrets.Seen(QStringLiteral("segreto 1")));
    QVERIFY(!secrets.Seen(QStringLiteral("segreto 2")));
    // Digests made on another thread with the key match.
    secrets.Note(SeenSecrets::Digest(secrets.Key(), QStringLiteral("letto altrove")));
    QVERIFY(secrets.Seen(QStringLiteral("letto altrove")));

    const SeenSecrets other;
    QVERIFY(secrets.Key() != other.Key());
    QCOMPARE(secrets.Key().size(), 32);
    QVERIFY(SeenSecrets::Digest(secrets.Key(), QStringLiteral("pw")) != SeenSecrets::Digest(other.Key(), QStringLiteral("pw")));
  }
};

QTEST_GUILESS_MAIN(ClipboardKeeperTest)
#include "test_clipboardkeeper.moc"
