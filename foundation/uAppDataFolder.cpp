/*
 * Works out which folder holds a program's data files and where a named file is to be read or
 * written. For the running program (an empty AExeFileName) the override folder is asked first.
 * After it IsInstalledProgram judges the executable's own folder: an installed program goes to the
 * machine's data root, a portable one stays beside its executable. DataFilePath may copy a file
 * into the data root on the way, while LocateDataFile only looks.
 */
#include "uAppDataFolder.h"

#include "uAppEnvironment.h"
#include "uAppFiles.h"
#include "uAppText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUuid>

#include <atomic>
#include <fcntl.h>
#include <unistd.h>

namespace {

const QString MakerFolder = QStringLiteral("Varno Software");

QString ExePath(const QString& AExeFileName)
{
    const QString path = AExeFileName.isEmpty() ? ApplicationExeFileName() : AExeFileName;
    return QFileInfo(path).absoluteFilePath();
}

// The closing slash makes a prefix test end at a folder boundary: "/opt" becomes "/opt/", which
// matches "/opt/app/" but not "/optional/".
QString WithTrailingSlash(const QString& AFolder)
{
    QString path = QDir::cleanPath(QFileInfo(AFolder).absoluteFilePath());
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path;
}

QString JoinPath(const QString& AFolder, const QString& AName)
{
    if (AFolder.isEmpty())
        return AName;
    return QDir(AFolder).filePath(AName);
}

// Remembered answer for the running program: 0 not yet known, 1 no, 2 yes.
std::atomic<int> GInstalledState{0};

} // namespace

QString ExeDirectory(const QString& AExeFileName)
{
    return QFileInfo(ExePath(AExeFileName)).absolutePath();
}

QString ExeBaseName(const QString& AExeFileName)
{
    const QString path = AExeFileName.isEmpty() ? ApplicationExeFileName() : AExeFileName;
    return QFileInfo(path).completeBaseName();
}

QString CommonDataRoot()
{
    QString root = qEnvironmentVariable("ProgramData");
    if (root.isEmpty()) {
        const QString machine = QStringLiteral("/var/lib");
        // The maker's folder is probed first because it may be writable where /var/lib itself is
        // not; the parent counts when the folder has yet to be created.
        if (IsFolderWritable(JoinPath(machine, MakerFolder)) || IsFolderWritable(machine))
            root = machine;
    }
    if (root.isEmpty())
        root = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (root.isEmpty())
        root = QDir::tempPath();
    return JoinPath(root, MakerFolder);
}

QString ProgramDataDirectory(const QString& AExeFileName)
{
    return JoinPath(CommonDataRoot(), ExeBaseName(AExeFileName));
}

bool IsUnderProgramFiles(const QString& AFolder)
{
    if (TrimText(AFolder).isEmpty())
        return false;
    const QString folder = WithTrailingSlash(AFolder);
    QStringList roots;
    for (const char* name : {"ProgramFiles", "ProgramW6432", "ProgramFiles(x86)"}) {
        const QString value = qEnvironmentVariable(name);
        if (!value.isEmpty())
            roots << value;
    }
    roots << QStringLiteral("/usr") << QStringLiteral("/opt");
    for (const QString& root : roots)
        if (folder.startsWith(WithTrailingSlash(root), Qt::CaseInsensitive))
            return true;
    return false;
}

// Tries the write itself: a uniquely named probe is created and removed at once, and O_EXCL makes
// the open fail rather than touch an existing file. A blank or missing folder answers false.
bool IsFolderWritable(const QString& AFolder)
{
    if (TrimText(AFolder).isEmpty() || !QFileInfo(AFolder).isDir())
        return false;
    const QString probe =
        JoinPath(AFolder, QStringLiteral("~varno-zapis-") + QUuid::createUuid().toString(QUuid::WithBraces) +
                              QStringLiteral(".tmp"));
    const QByteArray name = QFile::encodeName(probe);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    ::close(fd);
    ::unlink(name.constData());
    return true;
}

// Any one of three signs is enough: an uninstaller in the folder, a place under an installation
// root, or an existing folder this user cannot write to, where files could not be kept beside the
// executable anyway.
bool IsInstalledFolder(const QString& AFolder)
{
    const QDir dir(AFolder);
    if (!AFolder.isEmpty() && dir.exists() &&
        !dir.entryList({QStringLiteral("unins*.exe")}, QDir::Files | QDir::Hidden).isEmpty())
        return true;
    if (IsUnderProgramFiles(AFolder))
        return true;
    return !AFolder.isEmpty() && dir.exists() && !IsFolderWritable(AFolder);
}

// Only the running program's answer is remembered, so for it AFolder counts until the first answer
// is stored, and later changes to the folder go unnoticed until a restart.
bool IsInstalledProgram(const QString& AExeFileName, const QString& AFolder)
{
    if (!AExeFileName.isEmpty())
        return IsInstalledFolder(AFolder);
    int state = GInstalledState.load();
    if (state == 0) {
        state = IsInstalledFolder(AFolder) ? 2 : 1;
        GInstalledState.store(state);
    }
    return state == 2;
}

QString DataFolderOverride()
{
    const QString folder = qEnvironmentVariable("ORVELA_DATA_DIR");
    return folder.isEmpty() ? QString() : QFileInfo(folder).absoluteFilePath();
}

QString AppDataDirectory(const QString& AExeFileName)
{
    if (AExeFileName.isEmpty()) {
        const QString over = DataFolderOverride();
        if (!over.isEmpty())
            return over;
    }
    const QString folder = ExeDirectory(AExeFileName);
    if (IsInstalledProgram(AExeFileName, folder))
        return ProgramDataDirectory(AExeFileName);
    return folder;
}

// The path returned may name a file that does not exist yet. With an override folder nothing is
// copied into it.
QString DataFilePath(const QString& AFileName, const QString& AExeFileName)
{
    if (AExeFileName.isEmpty()) {
        const QString over = DataFolderOverride();
        if (!over.isEmpty())
            return JoinPath(over, AFileName);
    }
    const QString folder = ExeDirectory(AExeFileName);
    const QString beside = JoinPath(folder, AFileName);
    if (!IsInstalledProgram(AExeFileName, folder))
        return beside;
    const QString target = JoinPath(ProgramDataDirectory(AExeFileName), AFileName);
    // Carries over a file that so far lies only beside the executable. The folder comes first
    // because QFile::copy does not create it, and the copy takes the source's permissions, hence
    // RestrictToOwner. If copying fails but the target exists by now, it is used; otherwise the
    // file beside the executable serves.
    if (!QFileInfo::exists(target) && QFileInfo::exists(beside)) {
        const bool copied =
            CreateOwnerOnlyFolder(QFileInfo(target).absolutePath()) && QFile::copy(beside, target);
        if (copied)
            RestrictToOwner(target);
        else if (!QFileInfo::exists(target))
            return beside;
    }
    return target;
}

// A miss in the override folder or the data root falls through to the next place, unlike in
// DataFilePath; an empty string means the file was found in none.
QString LocateDataFile(const QString& AFileName, const QString& AExeFileName)
{
    if (AExeFileName.isEmpty()) {
        const QString over = DataFolderOverride();
        if (!over.isEmpty() && QFileInfo::exists(JoinPath(over, AFileName)))
            return JoinPath(over, AFileName);
    }
    const QString folder = ExeDirectory(AExeFileName);
    if (IsInstalledProgram(AExeFileName, folder)) {
        const QString inData = JoinPath(ProgramDataDirectory(AExeFileName), AFileName);
        if (QFileInfo::exists(inData))
            return inData;
    }
    const QString beside = JoinPath(folder, AFileName);
    return QFileInfo::exists(beside) ? beside : QString();
}

// An id without an opening brace gets both, so "ABC" ends the key as "{ABC}_is1"; one that starts
// with a brace is taken as given.
QString InnoSetupUninstallKey(const QString& AAppId)
{
    QString id = TrimText(AAppId);
    if (!id.startsWith(QLatin1Char('{')))
        id = QLatin1Char('{') + id + QLatin1Char('}');
    return QStringLiteral("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\") + id +
           QStringLiteral("_is1");
}

QStringList InnoSetupInstallFolders(const QString& AAppId)
{
    // No registry of installers on this system: nothing is recorded.
    Q_UNUSED(AAppId);
    return {};
}

// Closing slashes are cut before comparing, so "/data/" adds nothing after "/Data". A lone "/" is
// kept.
void AddUniqueFolder(QStringList& AList, const QString& AFolder)
{
    QString folder = TrimText(AFolder);
    while (folder.size() > 1 && (folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\'))))
        folder.chop(1);
    if (folder.isEmpty())
        return;
    for (const QString& existing : AList)
        if (existing.compare(folder, Qt::CaseInsensitive) == 0)
            return;
    AList << folder;
}

QString EnsureAppDataDirectory()
{
    const QString folder = AppDataDirectory();
    CreateOwnerOnlyFolder(folder);
    return folder;
}
