#include "foundation/uAppFiles.h"
#include "foundation/uDbConnectionConfig.h"
#include "foundation/uDeploymentSettings.h"
#include "foundation/uIniText.h"
#include "uTestDatabase.h"
#include "uTestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

// A file of ASize bytes that takes no room: its size is set, nothing is written.
void MakeHugeFile(const QString& AFileName, qint64 ASize)
{
    QFile file(AFileName);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QVERIFY(file.write("[Wdrozenie]\r\nServiceAddress=https://serwis.example/api/\r\n") > 0);
    QVERIFY(file.resize(ASize));
}

QString TooLargeText(const QString& AFileName, const QString& ASize)
{
    return QStringLiteral("Plik \"") + AFileName + QStringLiteral("\" ma ") + ASize +
           QStringLiteral(" bajtów, a plik ustawień programu ma najwyżej 1 048 576 bajtów - jest uszkodzony "
                          "albo to nie jest plik tego programu. Przywróć go z kopii zapasowej.");
}

} // namespace

// The program's own settings files: a file too large to be one is refused by its size, before it is
// read; the deployment settings are read once however often they are asked for.
class TestSettingsFiles : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cleanup() { QFile::remove(TDeploymentSettings::FileName()); }

    void oversizedFilesAreRefusedByTheirSize_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QString>("sizeText");
        QTest::newRow("one byte over") << TIniText::MaxFileSize + 1 << QStringLiteral("1 048 577");
        QTest::newRow("300 MB") << qint64(300) * 1000 * 1000 << QStringLiteral("300 000 000");
    }
    void oversizedFilesAreRefusedByTheirSize()
    {
        QFETCH(qint64, size);
        QFETCH(QString, sizeText);
        const QString settings = TDeploymentSettings::FileName();
        MakeHugeFile(settings, size);
        QCOMPARE(ExceptionMessage([] { TDeploymentSettings::Value(QStringLiteral("ServiceAddress")); }),
                 TooLargeText(settings, sizeText));
        // No secret is made for it, and it stays as it was for the administrator to restore.
        QCOMPARE(ExceptionMessage([] { TDeploymentSettings::EnvelopeSecret(); }),
                 TooLargeText(settings, sizeText));
        QCOMPARE(ExceptionMessage([] { TDeploymentSettings::RemoveValue(QStringLiteral("ServiceAddress")); }),
                 TooLargeText(settings, sizeText));
        QCOMPARE(QFileInfo(settings).size(), size);

        QTemporaryDir dir;
        const QString connections = dir.filePath(QStringLiteral("orvela_Polaczenia.dat"));
        MakeHugeFile(connections, size);
        TDbConnectionConfig config;
        QCOMPARE(ExceptionMessage([&] { config.LoadFromFile(connections); }),
                 TooLargeText(connections, sizeText));
        QCOMPARE(config.Count(), 0);
    }

    // A file at the limit is still the program's.
    void aFileAtTheLimitIsRead()
    {
        const QString settings = TDeploymentSettings::FileName();
        MakeHugeFile(settings, TIniText::MaxFileSize);
        QCOMPARE(TDeploymentSettings::ServiceAddress(), QStringLiteral("https://serwis.example/api/"));
    }

    // Every enciphered value asks for the secret and every service request for its settings: the
    // file is parsed once, and again only when the program writes it or it is replaced on disk.
    void settingsAreParsedOnce()
    {
        QVERIFY(WriteFileAtomic(TDeploymentSettings::FileName(),
                                "[Wdrozenie]\r\nServiceAddress=https://serwis.example/api/\r\n"));
        const int before = TDeploymentSettings::ReadCount();
        for (int i = 0; i < 50; ++i)
            QCOMPARE(TDeploymentSettings::ServiceAddress(), QStringLiteral("https://serwis.example/api/"));
        QCOMPARE(TDeploymentSettings::ReadCount(), before + 1);

        // The program adds the secret: what it wrote is what is read next, once.
        const QByteArray envelope = TDeploymentSettings::Encrypt("dane");
        const int afterWrite = TDeploymentSettings::ReadCount();
        for (int i = 0; i < 50; ++i)
            QCOMPARE(TDeploymentSettings::Decrypt(envelope), QByteArray("dane"));
        QCOMPARE(TDeploymentSettings::ReadCount(), afterWrite + 1);
        QVERIFY(TDeploymentSettings::RemoveValue(QStringLiteral("ServiceAddress")));
        for (int i = 0; i < 50; ++i)
            QCOMPARE(TDeploymentSettings::ServiceAddress(), QString());
        QCOMPARE(TDeploymentSettings::ReadCount(), afterWrite + 2);

        // An administrator puts another file in its place: that one is read.
        QVERIFY(WriteFileAtomic(TDeploymentSettings::FileName(),
                                "[Wdrozenie]\r\nServiceAddress=https://inny.example/api/\r\n"));
        QCOMPARE(TDeploymentSettings::ServiceAddress(), QStringLiteral("https://inny.example/api/"));
    }
};

QTEST_GUILESS_MAIN(TestSettingsFiles)
#include "tst_uSettingsFiles.moc"
