#include "uTestDatabase.h"
#include "uTestSupport.h"

#include "foundation/uAppDataFolder.h"
#include "foundation/uAppFiles.h"
#include "foundation/uDeploymentSettings.h"
#include "foundation/uIniText.h"
#include "servicedata/uOrvelaServiceStores.h"
#include "shell/uOrvelaApp.h"

namespace {

void WriteDeployment(const QList<QPair<QString, QString>>& AValues)
{
    TIniText settings;
    for (const auto& value : AValues)
        settings.WriteString(TDeploymentSettings::Section, value.first, value.second);
    EnsureAppDataDirectory();
    QVERIFY(WriteFileAtomic(TDeploymentSettings::FileName(), settings.ToText().toUtf8()));
}

} // namespace

// What the session hands to the service channel comes from the deployment settings and the
// session itself.
class TestOrvelaAppMessageSettings : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void fromDeploymentAndSession()
    {
        const QByteArray key(64, '\x07');
        WriteDeployment({{QStringLiteral("ServiceAddress"), QStringLiteral(" https://serwis.varno.pl/api/ ")},
                         {QStringLiteral("ServicePublicKey"), QString::fromLatin1(key.toBase64())},
                         {QStringLiteral("ServiceAccessToken"), QStringLiteral(" abc ")}});
        TTestDatabase db;
        TOrvelaSession session;
        session.Database = std::make_unique<TdmDatabase>();
        QVERIFY(session.Database->Connect(db.Params()));
        session.User.Id = 3;

        const TAppMessageSettings settings = TOrvelaApp::MessageSettings(session);
        QCOMPARE(settings.Product, QStringLiteral("VARNO_ORVELA"));
        QCOMPARE(settings.ProgramTitle, QStringLiteral("Orvela"));
        QCOMPARE(settings.ServiceBaseUrl, QStringLiteral("https://serwis.varno.pl/api/"));
        QCOMPARE(settings.PublicKey, key);
        QCOMPARE(settings.CurrentToken(), QStringLiteral("abc"));
        QCOMPARE(settings.UserId, 3);
        QVERIFY(!settings.Server);
        // The session's stores are asked for when needed: none before they are opened, the
        // session's afterwards, none once the session has ended.
        QCOMPARE(settings.UsableStores(), nullptr);
        session.ServiceStores =
            OpenServiceStores(&session.Database->UniConnection(), TOrvelaApp::ProductCode);
        QVERIFY(session.ServiceStores);
        QCOMPARE(settings.UsableStores(), session.ServiceStores.get());
        TOrvelaApp::EndSession(session);
        QCOMPARE(settings.UsableStores(), nullptr);

        // A key of another length is no key: the downloads refuse it by its length.
        WriteDeployment(
            {{QStringLiteral("ServicePublicKey"), QString::fromLatin1(QByteArray(65, 'k').toBase64())}});
        QVERIFY(TOrvelaApp::MessageSettings(session).PublicKey.isEmpty());
        QCOMPARE(TOrvelaApp::MessageSettings(session).CurrentToken(), QString());
    }
};

ORVELA_TEST_MAIN(TestOrvelaAppMessageSettings)
#include "tst_uOrvelaAppMessageSettings.moc"
