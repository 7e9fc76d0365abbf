/*
 * Checks that TProtectedRegistryValue keeps text enciphered in the user's registry and gives it
 * back only when the place, the entropy and the user's key file all match. The tests save through
 * one object, then look at the raw bytes through OpenUserRegistry or build a second object for the
 * same place. A LoadText that cannot open the stored bytes also deletes them, so order matters:
 * after such a failure the value must be saved again before it can be loaded.
 */
#include "foundation/uAppDataProtection.h"
#include "foundation/uAppRegistry.h"
#include "foundation/uProtectedRegistryValue.h"
#include "uTestSupport.h"

#include <QFile>
#include <QFileInfo>

class TestProtectedRegistryValue : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void roundTripWithSameEntropy()
    {
        const auto value = TProtectedRegistryValue::Make(QStringLiteral("ZapamietaneLogowanie\\Orvela\\"),
                                                         QStringLiteral("Token"), QByteArray("entropia"));
        QVERIFY(!value.Exists());
        QString text;
        QVERIFY(!value.LoadText(text));
        // Polish letters and the tick show that text outside ASCII survives the way to bytes and
        // back.
        value.SaveText(QStringLiteral("selektor:sekret żółć ✓"));
        QVERIFY(value.Exists());
        QVERIFY(value.LoadText(text));
        QCOMPARE(text, QStringLiteral("selektor:sekret żółć ✓"));
        // The trailing backslash names the same key.
        const auto same = TProtectedRegistryValue::Make(QStringLiteral("ZapamietaneLogowanie\\Orvela"),
                                                        QStringLiteral("Token"), QByteArray("entropia"));
        QVERIFY(same.LoadText(text));
        // Nothing readable in the stored bytes; the key file is the user's alone.
        const auto registry = OpenUserRegistry();
        // The raw path is written with slashes where Make was given backslashes.
        QVERIFY(!registry->value(QStringLiteral("ZapamietaneLogowanie/Orvela/Token"))
                     .toByteArray()
                     .contains("sekret"));
        // The mask keeps just the group and other bits, so an empty result means that neither may
        // read or write the key file.
        QCOMPARE(QFileInfo(TAppDataProtection::KeyFileName()).permissions() &
                     (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
                 QFile::Permissions());
    }

    void otherEntropyDeletesTheValue()
    {
        const auto value =
            TProtectedRegistryValue::Make(QStringLiteral("ZaufanyKomputer"), QStringLiteral("A"), "1");
        value.SaveText(QStringLiteral("x"));
        const auto other =
            TProtectedRegistryValue::Make(QStringLiteral("ZaufanyKomputer"), QStringLiteral("A"), "2");
        // Filled beforehand to show that a failed load empties the caller's text and does not
        // leave the old content in it.
        QString text = QStringLiteral("stale");
        QVERIFY(!other.LoadText(text));
        QVERIFY(text.isEmpty());
        // Asked through the first object, which has the right entropy: both name the same place,
        // so the failed load by the other one removed the value for both.
        QVERIFY(!value.Exists());
    }

    void copiedOrDamagedValuesDoNotOpen()
    {
        const auto value =
            TProtectedRegistryValue::Make(QStringLiteral("K"), QStringLiteral("V"), QByteArray());
        value.SaveText(QStringLiteral("abc"));
        const auto registry = OpenUserRegistry();
        QByteArray stored = registry->value(QStringLiteral("K/V")).toByteArray();
        // Another user's key (the same bytes under a new key) does not open it.
        QByteArray plain;
        // Opening the untouched bytes first proves them good, so the failure on the next line can
        // come only from the different description.
        QVERIFY(TAppDataProtection::Unprotect(stored, QByteArray(), QStringLiteral("Varno Software"), plain));
        QVERIFY(!TAppDataProtection::Unprotect(stored, QByteArray(), QStringLiteral("Inny opis"), plain));
        // Flips the lowest bit of the last byte. A single changed bit must make the whole value
        // unreadable, not yield slightly wrong text.
        stored[stored.size() - 1] = char(stored.at(stored.size() - 1) ^ 1);
        registry->setValue(QStringLiteral("K/V"), stored);
        registry->sync();
        QString text;
        QVERIFY(!value.LoadText(text));
        QVERIFY(!value.Exists());
        // An empty binary value is unreadable too.
        registry->setValue(QStringLiteral("K/V"), QByteArray());
        registry->sync();
        QVERIFY(!value.LoadText(text));
        QVERIFY(!value.Exists());
    }

    void anotherUsersKeyFileDoesNotOpen()
    {
        const auto value =
            TProtectedRegistryValue::Make(QStringLiteral("K2"), QStringLiteral("V"), QByteArray());
        value.SaveText(QStringLiteral("abc"));
        // Replace the user's key, as when the value is carried to another account.
        QFile key(TAppDataProtection::KeyFileName());
        // Without the old key the stored bytes cannot be opened, and the load deletes them. The
        // save further down must then work with no setup, under a new key.
        QVERIFY(key.remove());
        QString text;
        QVERIFY(!value.LoadText(text));
        QVERIFY(!value.Exists());
        value.SaveText(QStringLiteral("nowy"));
        QVERIFY(value.LoadText(text));
        QCOMPARE(text, QStringLiteral("nowy"));
    }

    void clearOnMissingDoesNothing()
    {
        TProtectedRegistryValue::Make(QStringLiteral("Brak"), QStringLiteral("Brak"), QByteArray()).Clear();
        // Clearing must not create the group as a side effect of looking for the value.
        QVERIFY(!OpenUserRegistry()->childGroups().contains(QStringLiteral("Brak")));
    }
};

ORVELA_TEST_MAIN(TestProtectedRegistryValue)
#include "tst_uProtectedRegistryValue.moc"
