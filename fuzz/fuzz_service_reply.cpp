// The reading of the service's replies: the envelope of any body and status, and a signed page of
// messages whose payload is anything at all (signed with the right key, so the page reader itself
// is reached). Either a result or the channel's own exception, never a crash.
#include "service/uAppMessageSettings.h"
#include "service/uAppMessageUpdater.h"
#include "service/uLicenseSignature.h"
#include "uFuzzKeys.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
    const TFuzzKeys& keys = TFuzzKeys::Get();
    const QByteArray bytes(reinterpret_cast<const char*>(AData), qsizetype(ASize));
    const int status = ASize > 0 ? 100 + AData[0] * 2 : 200;

    try {
        const QString field = TAppMessageHttpServer::ParseResponse(status, QString::fromUtf8(bytes),
                                                                   QStringLiteral("messages"));
        if (field.isEmpty())
            std::abort(); // success always carries the field
    } catch (const EAppMessageError& e) {
        if (e.Message().trimmed().isEmpty())
            std::abort(); // an empty error would read as success further on
    }

    const qint64 since = ASize > 1 ? AData[1] % 4 : 0;
    try {
        const TAppMessagePage page = ParseMessagePage(TLicenseSignature::CreateToken(bytes, keys.Private),
                                                      keys.Public, QStringLiteral("VARNO_ORVELA"), since);
        if (page.Revision < since)
            std::abort();
        for (const TAppMessage& m : page.Messages)
            if (m.Id < 1 || (!m.Withdrawn && (m.Title.isEmpty() || !m.PublishedAt.isValid())))
                std::abort();
    } catch (const EAppMessageError& e) {
        if (e.Message().isEmpty())
            std::abort();
    }
    return 0;
}
