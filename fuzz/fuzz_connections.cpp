// The connections file reader on any file: it answers a list or refuses the file with an
// EAppException (a damaged file is never an empty list), and a list it read is written as the
// file's text and read back the same. The data folder is the run's own (scripts/fuzz sets ORVELA_DATA_DIR),
// so the envelope secret is made there once.
#include "foundation/uDbConnectionConfig.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <cstdint>
#include <cstdlib>

namespace {

QString FileName(const char* AName)
{
    QDir().mkpath(qEnvironmentVariable("ORVELA_DATA_DIR", QDir::tempPath()));
    return QDir(qEnvironmentVariable("ORVELA_DATA_DIR", QDir::tempPath()))
        .filePath(QString::fromLatin1(AName));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
    static const QString input = FileName("fuzz_Polaczenia.dat");
    QFile file(input);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        std::abort();
    file.write(reinterpret_cast<const char*>(AData), qint64(ASize));
    file.close();
    TDbConnectionConfig config;
    try {
        config.LoadFromFile(input);
    } catch (const EAppException&) {
        return 0;
    }
    // Names the editor would refuse are kept as read; only valid ones take part in the round trip.
    TDbConnectionConfig valid;
    for (const QString& name : config.GetNames()) {
        TDbConnectionParams params;
        config.Find(name, params);
        try {
            valid.AddOrUpdate(params);
        } catch (const EAppException&) {
        }
    }
    // Read back from the INI text the file would hold: the envelope around it is fuzzed by
    // fuzz_envelope, and its key derivation would make every run here take seconds.
    TDbConnectionConfig back;
    back.LoadFromIniText(valid.ToIniText());
    if (back.GetNames() != valid.GetNames() || back.DefaultName() != valid.DefaultName())
        std::abort();
    for (int i = 0; i < valid.Count(); ++i) {
        const TDbConnectionParams a = valid.GetItem(i);
        const TDbConnectionParams b = back.GetItem(i);
        if (a.Provider != b.Provider || a.Server != b.Server || a.Database != b.Database ||
            a.UserName != b.UserName || a.Password != b.Password || a.Port != b.Port)
            std::abort();
    }
    return 0;
}
