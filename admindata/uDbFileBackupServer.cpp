// TDbFileBackup: the ZIP backups of a SQL Server running on this computer.

#include "uDbFileBackup.h"

#include "uDbFileBackupSteps.h"

#include "foundation/uAppDataFolder.h"
#include "foundation/uAppFormat.h"
#include "foundation/uAppText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace {

// Both extensions carry their dot, so they serve for matching the end of a name and for building
// one.
const QString BakExtension = QStringLiteral(".bak");
const QString ZipExtension = QStringLiteral(".zip");

// The bytes the system calls take. Calls use constData() on the returned temporary, which lives
// until the end of the full expression, so the pointer must not be kept beyond the call.
QByteArray Native(const QString& AFileName)
{
    return QFile::encodeName(AFileName);
}

bool IsDriveLetter(QChar AChar)
{
    // Limits the test to A-Z after upper-casing, so "d" passes while "ł", a letter too, does not.
    const QChar upper = AChar.toUpper();
    return upper >= QLatin1Char('A') && upper <= QLatin1Char('Z');
}

// A path in the Windows form of a server's computer: "C:...", "\\serwer\...".
bool IsWindowsPath(const QString& APath)
{
    // Two characters are enough for a drive: "D:" passes as well as "D:\Kopie". The size test
    // comes first because at() needs an existing index.
    return APath.startsWith(QStringLiteral("\\\\")) ||
           (APath.size() >= 2 && IsDriveLetter(APath.at(0)) && APath.at(1) == QLatin1Char(':'));
}

bool IsDelimiter(QChar AChar)
{
    return AChar == QLatin1Char('/') || AChar == QLatin1Char('\\');
}

QString FileNameOf(const QString& APath)
{
    // Both delimiters count, since the path may come from the server. "C:\Kopie\Firma.bak" gives
    // "Firma.bak"; without a delimiter both searches return -1, the start becomes 0 and the whole
    // text is the name. A path ending in a delimiter gives an empty name.
    return APath.mid(qMax(APath.lastIndexOf(QLatin1Char('/')), APath.lastIndexOf(QLatin1Char('\\'))) + 1);
}

QString WithoutExtension(const QString& AName)
{
    const qsizetype dot = AName.lastIndexOf(QLatin1Char('.'));
    // Cuts at the last dot, so "a.b.zip" gives "a.b". A dot at position 0 does not count: ".bak"
    // stays whole instead of becoming an empty name.
    return dot > 0 ? AName.left(dot) : AName;
}

bool HasExtension(const QString& APath, const QString& AExtension)
{
    // AExtension must include its dot, otherwise "Firmabak" would match too. Case is ignored:
    // "FIRMA.BAK" is a ".bak".
    return FileNameOf(APath).endsWith(AExtension, Qt::CaseInsensitive);
}

QString LocalFolderText(const QString& ACaption)
{
    return ACaption + QStringLiteral(": podaj pełną ścieżkę katalogu kopii ZIP na tym komputerze (np. "
                                     "/home/firma/Kopie).");
}

// For error paths and leftovers: the result of unlink is ignored, so a missing or undeletable file
// cannot hide the error being reported. An empty name means that no file was made.
void DeleteQuietly(const QString& AFileName)
{
    if (!AFileName.isEmpty())
        ::unlink(Native(AFileName).constData());
}

// Network file systems, by the magic numbers of statfs(2).
bool IsNetworkFileSystem(long AType)
{
    // Compared unsigned because values such as 0xFF534D42 have bit 31 set and would be negative in
    // a 32-bit long.
    switch (static_cast<unsigned long>(AType)) {
    case 0x6969:     // NFS
    case 0x517B:     // SMB
    case 0xFF534D42: // CIFS
    case 0xFE534D42: // SMB2
    case 0x564C:     // NCP
    case 0x5346414F: // AFS
    case 0x00C36400: // Ceph
    case 0x01021997: // 9P
    case 0x73757245: // Coda
        return true;
    // A type missing from the list counts as local, so a further network file system has to be
    // added above to be recognised.
    default:
        return false;
    }
}

// A POSIX access control list in the kernel's extended-attribute form
// (linux/posix_acl_xattr.h): version 2, then entries of tag, permissions and id, sorted by tag
// and id. The program writes it itself rather than through a library of its own.
struct TAclEntry
{
    // Tag is one of the Acl constants below. Perm holds the bits read 4, write 2 and search 1. Id
    // is a user number in an AclUser entry and AclUndefinedId in the other entries used here.
    quint16 Tag;
    quint16 Perm;
    quint32 Id;
};
// The numbers are the kernel's own and also set the order of the entries: owner, named users,
// owning group, mask, others.
constexpr quint16 AclUserObj = 0x01;
constexpr quint16 AclUser = 0x02;
constexpr quint16 AclGroupObj = 0x04;
constexpr quint16 AclMask = 0x10;
constexpr quint16 AclOther = 0x20;
constexpr quint32 AclUndefinedId = 0xFFFFFFFF;

// Takes the entries by value, in any order, and returns the finished attribute value for setxattr.
QByteArray AclBytes(std::vector<TAclEntry> AEntries)
{
    // The kernel refuses a list whose tags are out of order, so callers need not care how they
    // write theirs.
    std::sort(AEntries.begin(), AEntries.end(), [](const TAclEntry& A, const TAclEntry& B) {
        return A.Tag != B.Tag ? A.Tag < B.Tag : A.Id < B.Id;
    });
    // Two entries with the same tag and id become one; being sorted, they are neighbours, as
    // std::unique needs. This happens in GrantFolderAccess when the server runs under the
    // program's own account: the default list then shrinks from six entries to five. Permissions
    // are not merged, one of the two entries survives.
    AEntries.erase(
        std::unique(AEntries.begin(), AEntries.end(),
                    [](const TAclEntry& A, const TAclEntry& B) { return A.Tag == B.Tag && A.Id == B.Id; }),
        AEntries.end());
    QByteArray bytes;
    // Low byte first whatever the processor, as the attribute form is little-endian: 0x0102 is
    // written as 02 01.
    const auto put16 = [&bytes](quint16 AValue) {
        bytes.append(char(AValue & 0xFF));
        bytes.append(char(AValue >> 8));
    };
    const auto put32 = [&](quint32 AValue) {
        put16(quint16(AValue & 0xFFFF));
        put16(quint16(AValue >> 16));
    };
    // The version header takes 4 bytes and an entry 8, so a list of five entries is 44 bytes long.
    put32(2);
    for (const TAclEntry& entry : AEntries) {
        put16(entry.Tag);
        put16(entry.Perm);
        put32(entry.Id);
    }
    return bytes;
}

// Search only, for a folder on the way to the work folder.
void GrantSearch(const QString& AFolder, uid_t AUser)
{
    struct stat st;
    // Setting an access list is the owner's right, so a folder of another account is left as it
    // is, and so is one that cannot be read. The function reports nothing either way.
    if (::stat(Native(AFolder).constData(), &st) != 0 || st.st_uid != ::geteuid())
        return;
    const mode_t mode = st.st_mode;
    // setxattr replaces the whole list, so the present rights are taken from the mode and written
    // back as entries: 0755 gives owner 7, group 5, other 5.
    const quint16 owner = (mode >> 6) & 7;
    const quint16 group = (mode >> 3) & 7;
    const quint16 other = mode & 7;
    // The mask limits what a named user really gets. For a folder with mode 0700 the group is 0
    // and the mask becomes 0 | 1 = 1; with a mask of 0 the account's search right would have no
    // effect. A refusal is ignored, as the account may reach the folder by other rights.
    const QByteArray acl = AclBytes({{AclUserObj, owner, AclUndefinedId},
                                     {AclUser, 1, quint32(AUser)},
                                     {AclGroupObj, group, AclUndefinedId},
                                     {AclMask, quint16(group | 1), AclUndefinedId},
                                     {AclOther, other, AclUndefinedId}});
    ::setxattr(Native(AFolder).constData(), "system.posix_acl_access", acl.constData(), size_t(acl.size()),
               0);
}

// False when the account is unknown or the lookup fails; AUser is then unchanged.
bool UserId(const QString& AAccount, uid_t& AUser)
{
    struct passwd entry;
    struct passwd* found = nullptr;
    // getpwnam_r puts the texts that entry points to into this buffer. It goes away on return, so
    // just the number is taken out.
    std::vector<char> buffer(16384);
    // An unknown name is not an error for getpwnam_r: it returns 0 and leaves found null, hence
    // both tests.
    if (::getpwnam_r(TrimText(AAccount).toLocal8Bit().constData(), &entry, buffer.data(), buffer.size(),
                     &found) != 0 ||
        !found)
        return false;
    AUser = found->pw_uid;
    return true;
}

} // namespace

QString TDbFileBackup::DefaultZipDirectory()
{
    return QDir(CommonDataRoot()).filePath(QStringLiteral("Kopie"));
}

QString TDbFileBackup::WorkDirectory()
{
    // The work folder lies inside the default ZIP folder, so GrantFolderAccess on it also gives
    // the server's account search on that ZIP folder.
    return QDir(DefaultZipDirectory()).filePath(QStringLiteral("Robocze"));
}

QString TDbFileBackup::ZipDirectory(const QString& ADirectory)
{
    QString directory = TrimText(ADirectory);
    // Tested after trimming, so a text of blanks also means the default folder.
    if (directory.isEmpty())
        return DefaultZipDirectory();
    // A drive of a Windows server keeps its root: "D:" and "D:\" are both "D:\".
    if (directory.size() == 2 && IsDriveLetter(directory.at(0)) && directory.at(1) == QLatin1Char(':'))
        return directory + QLatin1Char('\\');
    // Takes off repeated delimiters one by one: "/home/firma/Kopie//" loses both. The size limit
    // keeps "/" itself.
    while (directory.size() > 1 && IsDelimiter(directory.back())) {
        // "D:\" has three characters with the colon second; without its delimiter it would name
        // the drive's current folder instead of its root.
        if (directory.size() == 3 && directory.at(1) == QLatin1Char(':'))
            break;
        directory.chop(1);
    }
    return directory;
}

QString TDbFileBackup::ZipBackupFileName(const QString& ADirectory, const QString& ADatabase,
                                         const QDateTime& ATime, const QString& ASuffix)
{
    // Same pattern as the SQLite backups, so TryParseBackupFileName and GetBackupHistory serve
    // both kinds.
    return BackupFileName(ADirectory, ADatabase, ATime, ASuffix);
}

bool TDbFileBackup::IsNetworkPath(const QString& APath)
{
    QString path = TrimText(APath);
    // Must come before the prefix is cut: "\\?\UNC\serwer\kopie" would become "UNC\serwer\kopie",
    // which no longer begins with two backslashes.
    if (path.startsWith(QStringLiteral("\\\\?\\UNC\\"), Qt::CaseInsensitive))
        return true;
    // Cuts the four characters of a device prefix: "\\?\C:\Kopie" is judged as "C:\Kopie" and is
    // not a network path.
    if (path.startsWith(QStringLiteral("\\\\?\\")) || path.startsWith(QStringLiteral("\\\\.\\")))
        path = path.mid(4);
    if (path.startsWith(QStringLiteral("\\\\")))
        return true;
    if (!IsLocalFullPath(path))
        return false; // drive letters belong to other computers' paths here
    // The nearest folder that exists tells the file system the path lies on.
    QString existing = QDir::cleanPath(path);
    struct statfs fs;
    // statfs fails for a path that does not exist yet, so the search climbs: for a new
    // "/mnt/nas/Kopie/2024" it may be "/mnt/nas" that answers. The test for "/" ends the loop,
    // since the parent of the root is the root again.
    while (::statfs(Native(existing).constData(), &fs) != 0) {
        if (existing == QStringLiteral("/"))
            return false;
        existing = QFileInfo(existing).path();
    }
    return IsNetworkFileSystem(long(fs.f_type));
}

// Compares texts after giving both a closing delimiter, so "/home/firma/Kopie" equals
// "/home/firma/Kopie/". The disk is not consulted: links and ".." are not resolved.
bool TDbFileBackup::SameDirectory(const QString& A, const QString& B)
{
    const auto normal = [](const QString& APath) {
        QString path = TrimText(APath);
        // The added delimiter follows the path's own form, so "C:\Kopie" and "c:\kopie\" both end
        // in a backslash and compare equal.
        const QChar delimiter = IsWindowsPath(path) ? QLatin1Char('\\') : QLatin1Char('/');
        if (path.isEmpty() || !IsDelimiter(path.back()))
            path += delimiter;
        return path;
    };
    const QString a = normal(A);
    const QString b = normal(B);
    // One path in the Windows form is enough to ignore case; two local paths differ when their
    // case differs.
    return a.compare(b, IsWindowsPath(a) || IsWindowsPath(b) ? Qt::CaseInsensitive : Qt::CaseSensitive) == 0;
}

void TDbFileBackup::GrantFolderAccess(const QString& AFolder, const QString& AAccount)
{
    uid_t user = 0;
    // Happens when the server reports an account name this system does not know. PrepareFolder
    // catches it, a direct caller sees it.
    if (!UserId(AAccount, user))
        throw EDbFileBackupError(Format(QStringLiteral("nie ma konta %s na tym komputerze"), {AAccount}));
    // The owner keeps everything, the account gets read, write and search, nobody else anything;
    // the default list hands the same to what is made in the folder, the owner included (a file
    // the server writes belongs to its account, and the program must read and delete it).
    const quint32 self = quint32(::geteuid());
    // The mask must be 7 for the account's entry to work. The system shows the mask as the group
    // bits, so the folder then appears as 0770 although its owning group has no rights.
    const QByteArray access = AclBytes({{AclUserObj, 7, AclUndefinedId},
                                        {AclUser, 7, quint32(user)},
                                        {AclGroupObj, 0, AclUndefinedId},
                                        {AclMask, 7, AclUndefinedId},
                                        {AclOther, 0, AclUndefinedId}});
    // A default list acts on what is made later; files already in the folder keep their rights.
    // The entry for self is needed because AclUserObj means the owner of the new file, which is
    // the server's account for a file the server writes.
    const QByteArray inherited = AclBytes({{AclUserObj, 7, AclUndefinedId},
                                           {AclUser, 7, quint32(user)},
                                           {AclUser, 7, self},
                                           {AclGroupObj, 0, AclUndefinedId},
                                           {AclMask, 7, AclUndefinedId},
                                           {AclOther, 0, AclUndefinedId}});
    const QByteArray folder = Native(AFolder);
    if (::setxattr(folder.constData(), "system.posix_acl_access", access.constData(), size_t(access.size()),
                   0) != 0 ||
        ::setxattr(folder.constData(), "system.posix_acl_default", inherited.constData(),
                   size_t(inherited.size()), 0) != 0)
        DbBackupFiles::RaiseFileError(AFolder);
    // The account must also pass through the folder above (which is owner-only when the program
    // made it); it may not list it.
    GrantSearch(QFileInfo(AFolder).absolutePath(), user);
}

void TDbFileBackup::PrepareFolder(const QString& AFolder, const QString& AServiceAccount)
{
    // Outside the try below: a folder that cannot be made is an error for the caller, while a
    // refused grant is not.
    DbBackupSteps::MakeFolder(AFolder);
    if (TrimText(AServiceAccount).isEmpty())
        return;
    try {
        GrantFolderAccess(AFolder, AServiceAccount);
    } catch (const EDbFileBackupError&) {
        // The folder stays usable for the program; a server that cannot write says so itself.
    }
}

void TDbFileBackup::PrepareFolders(const QString& ATargetDirectory, const QString& AServiceAccount)
{
    try {
        // A share of another computer only gets the folder; its rights are its owner's business.
        if (IsNetworkPath(ATargetDirectory))
            DbBackupSteps::MakeFolder(ATargetDirectory);
        else
            PrepareFolder(ATargetDirectory, QString());
    } catch (const EAppException& e) {
        // The folder comes first because BackupSqlServerZip and RestoreSqlServer put "nie można
        // przygotować katalogu kopii " before this text.
        throw EDbFileBackupError(Format(QStringLiteral("%s: %s"), {ATargetDirectory, e.Message()}));
    }
    const QString work = WorkDirectory();
    try {
        // Made without the account first, so that the chmod below has a folder to work on.
        PrepareFolder(work, QString());
        // The work folder is the program's own: whatever rights an older folder had, it is the
        // owner's and the server account's only.
        ::chmod(Native(work).constData(), 0700);
        // Must follow the chmod: on a folder with an access list chmod 0700 sets the mask to 0,
        // which switches off the account's entry until the list is written again here.
        PrepareFolder(work, AServiceAccount);
    } catch (const EAppException& e) {
        throw EDbFileBackupError(Format(QStringLiteral("%s: %s"), {work, e.Message()}));
    }
}

// False in two cases: the server's data could not be read, with the text from ReadServerInfo, or
// it runs on another computer, with the text made here. On success the callers take ServiceAccount
// from AInfo for PrepareFolders.
bool TDbFileBackup::CheckLocalServer(const TDbConnectionParams& AParams, const QString& ACaption,
                                     TDbServerInfo& AInfo, QString& AMessage)
{
    AMessage.clear();
    if (!TDbMaintenance::ReadServerInfo(AParams, AInfo, AMessage))
        return false;
    if (TDbMaintenance::IsLocalServer(AInfo.ComputerName))
        return true;
    AMessage =
        Format(QStringLiteral("%s: kopia w pliku ZIP wymaga SQL Server na tym komputerze (serwer działa na "
                              "komputerze %s) - wykonaj ją na komputerze z serwerem albo wyłącz kopię ZIP w "
                              "parametrach programu."),
               {ACaption, AInfo.ComputerName});
    return false;
}

void TDbFileBackup::CopyFileChecked(const QString& ASource, const QString& ATarget)
{
    DbBackupFiles::CopyFile(ASource, ATarget);
    // Finds a copy cut short, such as on a full disk or a broken share; the contents are not
    // compared.
    if (QFileInfo(ASource).size() != QFileInfo(ATarget).size())
        throw EDbFileBackupError(QStringLiteral("kopia pliku ma inny rozmiar niż plik źródłowy"));
}

void TDbFileBackup::DeleteWorkFile(const TDbConnectionParams& AParams, const QString& AFileName)
{
    try {
        DeleteIfExists(AFileName);
    } catch (const EDbFileBackupError&) {
        // A file of the server's account: the server may delete it.
        QString error;
        // The path means the same file to the server, as it runs on this computer. The error text
        // is dropped: a work file left behind does not change the outcome of a backup or restore.
        TDbMaintenance::DeleteBackupFile(AParams, AFileName, error);
    }
}

void TDbFileBackup::ZipBackupFile(const QString& ABakFile, const QString& AZipFile)
{
    try {
        // An older archive of this name goes first, so after a failure no file under this name can
        // be taken for the new backup.
        DeleteIfExists(AZipFile);
        // A named object on purpose: the folder has to exist until PackChecked returns. When an
        // exception leaves the block, its destructor runs before the handler below.
        const TDbWorkFolder work(AZipFile + QLatin1String(TDbWorkFolder::Suffix));
        // The entry gets the bare file name, without folders; ExtractBakFromZip later finds it by
        // its ".bak" ending.
        DbBackupSteps::PackChecked({{ABakFile, FileNameOf(ABakFile)}}, AZipFile, work.Path(), {});
    } catch (...) {
        DeleteQuietly(AZipFile);
        // Rethrown as it came, so the caller can still show the original reason.
        throw;
    }
}

void TDbFileBackup::VerifyZipEntry(const QString& AZipFile, const QString& AEntryName, qint64 AExpectedSize)
{
    TDbBackupArchive(AZipFile).Verify(AEntryName, AExpectedSize);
}

bool TDbFileBackup::ExtractBakFromZip(const QString& AZipFile, const QString& ATargetFile, QString& AMessage)
{
    const std::unique_ptr<TDbBackupArchive> archive = DbBackupSteps::OpenBackupArchive(AZipFile, AMessage);
    if (!archive)
        return false;
    int entry = -1;
    // Stops at the first match: of "opis.txt", "a.bak" and "b.bak" it takes index 1.
    for (int i = 0; i < archive->Count() && entry < 0; ++i)
        if (HasExtension(archive->Name(i), BakExtension))
            entry = i;
    // A lone entry is taken whatever its name, so an archive holding a renamed backup still works.
    // An empty archive keeps -1 and gets the message below.
    if (entry < 0 && archive->Count() == 1)
        entry = 0;
    if (entry < 0) {
        AMessage = QStringLiteral("W archiwum nie ma pliku kopii bazy SQL Server (.bak).");
        return false;
    }
    // A failure while writing may leave part of the target; RestoreSqlServer deletes it.
    archive->Extract(entry, ATargetFile);
    return true;
}

bool TDbFileBackup::BackupSqlServerZip(const TDbConnectionParams& AParams, const QString& AZipFile,
                                       QString& AMessage, const TDbMaintenanceProgress& AProgress)
{
    using DbBackupSteps::Tell;
    AMessage.clear();
    // The checks that need no connection come first, so a missing choice is reported without
    // waiting for the server.
    if (TrimText(AParams.Database).isEmpty()) {
        AMessage = QStringLiteral("Kopia bazy danych: wybierz bazę.");
        return false;
    }
    if (TrimText(AZipFile).isEmpty()) {
        AMessage = QStringLiteral("Kopia bazy danych: podaj plik kopii.");
        return false;
    }
    // The program writes the archive itself: a folder of this computer, never one in a server's form.
    if (!IsLocalFullPath(AZipFile)) {
        AMessage = LocalFolderText(QStringLiteral("Kopia bazy danych"));
        return false;
    }
    Tell(AProgress, QStringLiteral("Sprawdzanie serwera..."));
    TDbServerInfo info;
    if (!CheckLocalServer(AParams, QStringLiteral("Kopia bazy danych"), info, AMessage))
        return false;
    try {
        PrepareFolders(QFileInfo(AZipFile).absolutePath(), info.ServiceAccount);
    } catch (const EAppException& e) {
        AMessage = QStringLiteral("Kopia bazy danych: nie można przygotować katalogu kopii ") + e.Message();
        return false;
    }
    // The archive's name with the other extension: "Firma_20240131_120000.zip" is written by the
    // server as "Firma_20240131_120000.bak" in the work folder. The server needs rights there, not
    // in the target folder.
    const QString workFile =
        QDir(WorkDirectory()).filePath(WithoutExtension(FileNameOf(AZipFile)) + BakExtension);
    Tell(AProgress, QStringLiteral("Kopia bazy danych na serwerze..."));
    if (!TDbMaintenance::Backup(AParams, workFile, AMessage, false)) {
        // A backup that broke off may have left part of its file.
        DeleteWorkFile(AParams, workFile);
        return false;
    }
    // Remembers the outcome instead of returning from the handler, so the ".bak" is removed after
    // success and failure alike.
    bool packed = true;
    try {
        Tell(AProgress, QStringLiteral("Pakowanie kopii do pliku ZIP..."));
        ZipBackupFile(workFile, AZipFile);
    } catch (const std::exception& e) {
        AMessage =
            QStringLiteral("Kopia bazy danych: nie można spakować kopii do pliku ZIP: ") + ExceptionText(e);
        packed = false;
    }
    DeleteWorkFile(AParams, workFile);
    return packed;
}

TDbRestoreResult TDbFileBackup::RestoreSqlServer(const TDbConnectionParams& AParams,
                                                 const QString& ABackupFile, const QString& ABackupDirectory,
                                                 const TDbMaintenanceProgress& AProgress)
{
    using DbBackupSteps::Tell;
    // Put before the messages of failures up to the call of Restore, where the database has not
    // been touched. It must not be used after that call.
    const QString notStarted = QStringLiteral("Odtworzenie nie zostało rozpoczęte - dane bez zmian. ");
    TDbRestoreResult result;
    if (TrimText(ABackupFile).isEmpty()) {
        result.Message = QStringLiteral("Odtworzenie bazy danych: wybierz plik kopii.");
        return result;
    }
    TDbServerInfo info;
    QString message;
    if (!CheckLocalServer(AParams, QStringLiteral("Odtworzenie bazy danych"), info, message)) {
        result.Message = notStarted + message;
        return result;
    }
    // An empty choice gives the default folder; a folder in the server's form, such as "D:\Kopie",
    // is refused next because this program writes the archive of the safety copy itself.
    const QString zipFolder = ZipDirectory(ABackupDirectory);
    if (!IsLocalFullPath(zipFolder)) {
        result.Message = notStarted + LocalFolderText(QStringLiteral("Odtworzenie bazy danych"));
        return result;
    }
    try {
        PrepareFolders(zipFolder, info.ServiceAccount);
    } catch (const EAppException& e) {
        result.Message = notStarted + QStringLiteral("Nie można przygotować katalogu kopii ") + e.Message();
        return result;
    }

    // What the server will read: the chosen file itself, or the work copy made below. workFile
    // stays empty in the first case and so tells later whether there is a copy to remove.
    QString source = ABackupFile;
    QString workFile;
    const bool zip = HasExtension(ABackupFile, ZipExtension);
    // A local ".bak" goes to the server directly. A ZIP is unpacked straight into the work folder
    // even from a network drive, without copying the archive first. A plain file on a network
    // drive is copied, as the server's account may not reach the share.
    if (zip || IsNetworkPath(ABackupFile)) {
        Tell(AProgress, zip ? QStringLiteral("Rozpakowywanie kopii...")
                            : QStringLiteral("Kopiowanie pliku kopii z dysku sieciowego..."));
        // "Firma.zip" becomes "Firma.odtwarzana.bak". The added part keeps the copy apart from a
        // "Firma.bak" that a backup writes into the same folder.
        workFile = QDir(WorkDirectory())
                       .filePath(WithoutExtension(FileNameOf(ABackupFile)) + QStringLiteral(".odtwarzana") +
                                 BakExtension);
        try {
            if (zip) {
                if (!ExtractBakFromZip(ABackupFile, workFile, message)) {
                    // ExtractBakFromZip refused the archive without raising; the text it left in
                    // message is shown to the user.
                    DeleteQuietly(workFile);
                    result.Message = notStarted + message;
                    return result;
                }
            } else {
                CopyFileChecked(ABackupFile, workFile);
            }
        } catch (const std::exception& e) {
            // Removes what a broken unpacking or copying has written, before the database is
            // touched.
            DeleteQuietly(workFile);
            result.Message = notStarted + QStringLiteral("Nie można ") +
                             (zip ? QStringLiteral("rozpakować") : QStringLiteral("skopiować")) +
                             QStringLiteral(" kopii: ") + ExceptionText(e);
            return result;
        }
        source = workFile;
    }

    // Replaces the whole result. The safety copy is written into the work folder, where the server
    // has rights, and is packed from there.
    result = TDbMaintenance::Restore(AParams, source, WorkDirectory(), AProgress);
    if (!workFile.isEmpty()) {
        // This program made the file, so it can delete it without the server's help.
        DeleteQuietly(workFile);
        // The user chose ABackupFile and should not read the path of a copy that is already gone.
        result.Message.replace(workFile, ABackupFile);
    }
    // A copy of the text, because SafetyBackupFile is changed below while the old path is still
    // needed.
    const QString safety = result.SafetyBackupFile;
    // Does not ask whether the restore succeeded: after a failed one the safety copy is packed as
    // well.
    if (!safety.isEmpty() && QFileInfo::exists(safety)) {
        const QString packed = QDir(zipFolder).filePath(WithoutExtension(FileNameOf(safety)) + ZipExtension);
        try {
            Tell(AProgress, QStringLiteral("Pakowanie kopii bezpieczeństwa do pliku ZIP..."));
            ZipBackupFile(safety, packed);
            // Deleted once ZipBackupFile has returned, which means the archive is complete and
            // checked. Done earlier, a failed packing would lose the sole copy of the previous
            // state.
            DeleteWorkFile(AParams, safety);
            result.Message.replace(safety, packed);
            result.SafetyBackupFile = packed;
        } catch (const std::exception& e) {
            // A failed packing does not change the outcome of the restore. The ".bak" stays in the
            // work folder, and SafetyBackupFile and the message still name it.
            result.Message +=
                QStringLiteral(" Kopii bezpieczeństwa nie spakowano do ZIP: ") + ExceptionText(e);
        }
    }
    return result;
}
