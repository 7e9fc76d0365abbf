// The reading of the service's replies: the envelope of any body and status, and a signed page of
// messages whose payload is anything at all (signed with the right key, so the page reader itself
// is reached). Either a result or the channel's own exception, never a crash. A short input is also
// read repeated into a body and a page of a megabyte, so the readers meet the sizes a real reply
// may have.
#include "servicedata/uAppMessageSettings.h"
#include "servicedata/uAppMessageUpdater.h"
#include "servicedata/uLicenseSignature.h"
#include "uFuzzKeys.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <cstdint>
#include <cstdlib>

namespace {

void ReadEnvelope(int AStatus, const QByteArray& ABody)
{
    try {
        const QString field = TAppMessageHttpServer::ParseResponse(AStatus, QString::fromUtf8(ABody),
                                                                   QStringLiteral("messages"));
        if (field.isEmpty())
            std::abort(); // success always carries the field
    } catch (const EAppMessageError& e) {
        if (e.Message().trimmed().isEmpty())
            std::abort(); // an empty error would read as success further on
    }
}

void ReadPage(const QByteArray& APayload, qint64 ASince)
{
    const TFuzzKeys& keys = TFuzzKeys::Get();
    try {
        const TAppMessagePage page = ParseMessagePage(TLicenseSignature::CreateToken(APayload, keys.Private),
                                                      keys.Public, QStringLiteral("VARNO_ORVELA"), ASince);
        if (page.Revision < ASince)
            std::abort();
        for (const TAppMessage& m : page.Messages)
            if (m.Id < 1 || (!m.Withdrawn && (m.Title.isEmpty() || !m.PublishedAt.isValid())))
                std::abort();
    } catch (const EAppMessageError& e) {
        if (e.Message().isEmpty())
            std::abort();
    }
}

// AUnit repeated to at least ASize bytes.
QByteArray Repeated(const QByteArray& AUnit, qsizetype ASize)
{
    return AUnit.repeated(ASize / AUnit.size() + 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
    const QByteArray bytes(reinterpret_cast<const char*>(AData), qsizetype(ASize));
    const int status = ASize > 0 ? 100 + AData[0] * 2 : 200;
    const qint64 since = ASize > 1 ? AData[1] % 4 : 0;
    ReadEnvelope(status, bytes);
    ReadPage(bytes, since);
    if (ASize == 0 || ASize > 64)
        return 0;
    // A body of a megabyte, with the input as the envelope's field and as the body itself, and a
    // signed page of a megabyte (the caps themselves are the unit tests' business).
    ReadEnvelope(status, "{\"ok\":true,\"messages\":\"" + Repeated(bytes, 1 << 20) + "\"}");
    ReadEnvelope(status, Repeated(bytes, 1 << 20));
    ReadPage("{\"product\":\"VARNO_ORVELA\",\"since\":" + QByteArray::number(since) +
                 ",\"messages\":[{\"id\":1,\"title\":\"" + Repeated(bytes, 1 << 20) + "\"}]}",
             since);
    return 0;
}
