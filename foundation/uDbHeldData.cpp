/*
 * Keeps a text list of database files, one path a line, and answers whether a path is on it.
 * Stored and requested paths go through the same cleaning, so like is compared with like. Nothing
 * is held between calls: a lookup reads the record again, and an addition rewrites it whole.
 */
#include "uDbHeldData.h"

#include "uAppException.h"
#include "uAppFiles.h"
#include "uAppFormat.h"
#include "uAppText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

namespace {

const QString ConnectionsSuffix = QStringLiteral("_Polaczenia.dat");
const QString RecordSuffix = QStringLiteral("_Bazy.txt");

QString CleanPath(const QString& AFile)
{
    const QString file = TrimText(AFile);
    return file.isEmpty() ? QString() : QDir::cleanPath(QFileInfo(file).absoluteFilePath());
}

QStringList ReadPaths(const QString& ARecordFile)
{
    QFile file(ARecordFile);
    // A missing record has size 0 and then fails to open, so it ends in the same empty list as an
    // oversized one.
    if (file.size() > TDbHeldData::MaxSize || !file.open(QIODevice::ReadOnly))
        return {};
    QStringList paths;
    for (const QString& line : QString::fromUtf8(file.read(TDbHeldData::MaxSize)).split(QLatin1Char('\n'))) {
        const QString path = CleanPath(line);
        if (!path.isEmpty() && !paths.contains(path))
            paths << path;
    }
    return paths;
}

} // namespace

QString TDbHeldData::FileNameFor(const QString& AConnectionsFile)
{
    const QFileInfo info(AConnectionsFile);
    const QString name = info.fileName();
    // "Sklep_Polaczenia.dat" gives "Sklep_Bazy.txt"; a name without the suffix loses its last
    // extension instead, so "dane.dat" gives "dane_Bazy.txt".
    const QString base = name.endsWith(ConnectionsSuffix, Qt::CaseInsensitive)
                             ? name.left(name.size() - ConnectionsSuffix.size())
                             : info.completeBaseName();
    return QDir(info.absolutePath()).filePath(base + RecordSuffix);
}

bool TDbHeldData::Contains(const QString& ARecordFile, const QString& ADatabaseFile)
{
    const QString path = CleanPath(ADatabaseFile);
    return !path.isEmpty() && ReadPaths(ARecordFile).contains(path);
}

void TDbHeldData::Add(const QString& ARecordFile, const QString& ADatabaseFile)
{
    const QString path = CleanPath(ADatabaseFile);
    if (path.isEmpty())
        return;
    QStringList paths = ReadPaths(ARecordFile);
    if (paths.contains(path))
        return;
    paths << path;
    QString error;
    if (!WriteFileAtomic(ARecordFile, (paths.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8(), &error))
        throw EAppException(Format(QStringLiteral("Nie można zapisać pliku %s: %s"), {ARecordFile, error}));
}
