/*
 * Loads, checks and saves the white list's data folder and automatic-download switch as two
 * program parameters. Checking has two levels: CheckWhiteListDirectory judges the text alone, so a
 * path meant for another system's workstations can be saved here, while ValidateWhiteListDirectory
 * also tries the folder on this computer by writing to it. Saving runs the text check only. An
 * empty folder is valid at both levels, and each function trims the folder before using it.
 */
#include "uWhiteListSettings.h"

#include "uDbBackupArchive.h"

#include "foundation/uAppFormat.h"
#include "foundation/uAppText.h"
#include "foundation/uProgramParameters.h"

#include <QDir>
#include <QFile>
#include <QUuid>
#include <cerrno>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace {

const QString KeyDirectory = QStringLiteral("biala_lista_katalog");
const QString KeyAutoDownload = QStringLiteral("biala_lista_pobieranie_automatyczne");

// Characters no folder of either system may hold, the wildcards included.
bool HasInvalidPathChar(const QString& AFolder)
{
    // The colon and both slashes are let through, because drive, UNC and local paths need them.
    for (const QChar c : AFolder)
        if (c.unicode() < 0x20 || c == QLatin1Char('<') || c == QLatin1Char('>') || c == QLatin1Char('"') ||
            c == QLatin1Char('|') || c == QLatin1Char('*') || c == QLatin1Char('?'))
            return true;
    return false;
}

bool IsWindowsDrivePath(const QString& AFolder)
{
    // The size test comes first and guards the three at() calls. "D:\Varno" passes; "D:Varno" and
    // "D:/Varno" do not, since the third character must be a backslash.
    return AFolder.size() >= 3 && IsAsciiLetter(AFolder.at(0)) && AFolder.at(1) == QLatin1Char(':') &&
           AFolder.at(2) == QLatin1Char('\\');
}

// A folder of this computer, as opposed to one written for workstations of another system.
bool IsLocalPath(const QString& AFolder)
{
    return AFolder.startsWith(QLatin1Char('/'));
}

bool IsFullPath(const QString& AFolder)
{
    return IsLocalPath(AFolder) || AFolder.startsWith(QLatin1Char('\\')) || IsWindowsDrivePath(AFolder);
}

// Proves write access by creating, filling and deleting a small file; any failure is raised as
// EProgramParameterError with the system's text. Missing parent folders are created too, and they
// stay after the test.
void WriteTestFile(const QString& AFolder)
{
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(QFile::encodeName(AFolder).toStdString()),
                                        error);
    if (error)
        throw EProgramParameterError(QString::fromLocal8Bit(error.message().c_str()));
    // The random name keeps computers testing the same shared folder at once from colliding;
    // NewOnly below refuses to open a file that already exists.
    const QString file = QDir(AFolder).filePath(QStringLiteral(".varno-test-") +
                                                QUuid::createUuid().toString(QUuid::WithoutBraces));
    QFile test(file);
    if (!test.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        throw EProgramParameterError(test.errorString());
    // The flush matters: write() may only fill Qt's buffer, so a full disk can first show up here.
    const bool written = test.write(QByteArrayLiteral("VARNO")) == 5 && test.flush();
    // Taken before close(), which clears the error text.
    const QString writeError = test.errorString();
    test.close();
    if (!written) {
        QFile::remove(file);
        throw EProgramParameterError(writeError);
    }
    // A folder that accepts new files but does not let them be deleted fails the test as well.
    if (::unlink(QFile::encodeName(file).constData()) != 0)
        throw EProgramParameterError(DbBackupFiles::SystemErrorText());
}

} // namespace

void DefaultWhiteListSettings(TWhiteListSettings& ASettings)
{
    ASettings.DataDirectory.clear();
    ASettings.AutoDownload = true;
}

bool CheckWhiteListDirectory(const TWhiteListSettings& ASettings, QString& AMessage)
{
    // Must start empty, because the result is read from it at the end: no message means the folder
    // passed.
    AMessage.clear();
    const QString folder = TrimText(ASettings.DataDirectory);
    if (folder.size() > WhiteListDirectoryMaxLength)
        AMessage = Format(QStringLiteral("Katalog danych białej listy może mieć najwyżej %d znaków."),
                          {WhiteListDirectoryMaxLength});
    else if (!folder.isEmpty() && HasInvalidPathChar(folder))
        AMessage = QStringLiteral("Katalog danych białej listy zawiera niedozwolone znaki.");
    else if (!folder.isEmpty() && !IsFullPath(folder))
        AMessage =
            QStringLiteral("Podaj pełną ścieżkę katalogu danych białej listy (np. /mnt/Varno/BialaLista, "
                           "\\\\SERWER\\Varno\\BialaLista lub D:\\Varno\\BialaLista).");
    return AMessage.isEmpty();
}

TWhiteListSettings LoadWhiteListSettings(TProgramParameters* AParameters)
{
    TWhiteListSettings settings;
    DefaultWhiteListSettings(settings);
    if (!AParameters)
        return settings;
    settings.DataDirectory = TrimText(AParameters->GetString(KeyDirectory));
    // The default set above (true) is the fallback for the switch.
    settings.AutoDownload = AParameters->GetBoolean(KeyAutoDownload, settings.AutoDownload);
    return settings;
}

void SaveWhiteListSettings(TProgramParameters* AParameters, const TWhiteListSettings& ASettings)
{
    if (!AParameters)
        throw EProgramParameterError(QStringLiteral("Ustawienia białej listy: brak parametrów programu."));
    QString message;
    // Checked before the first write, so a refused folder leaves both parameters as they were.
    if (!CheckWhiteListDirectory(ASettings, message))
        throw EProgramParameterError(message);
    AParameters->SetString(KeyDirectory, TrimText(ASettings.DataDirectory));
    AParameters->SetBoolean(KeyAutoDownload, ASettings.AutoDownload);
}

bool ValidateWhiteListDirectory(const QString& AFolder, QString& AMessage)
{
    AMessage.clear();
    const QString folder = TrimText(AFolder);
    if (folder.isEmpty())
        return true;
    TWhiteListSettings settings;
    settings.DataDirectory = folder;
    if (!CheckWhiteListDirectory(settings, AMessage))
        return false;
    const QString unavailable =
        QStringLiteral("Katalog danych białej listy %s jest niedostępny z tego komputera: %s");
    // A path of another system would be taken here for a relative folder and created beside the
    // program: it is refused instead of tried.
    if (!IsLocalPath(folder)) {
        AMessage =
            Format(unavailable, {folder, QStringLiteral("to ścieżka innego systemu - podaj katalog tego "
                                                        "komputera, np. /mnt/Varno/BialaLista.")});
        return false;
    }
    // The failure becomes a message and a false result, so the caller gets the folder and the
    // system's reason together.
    try {
        WriteTestFile(folder);
    } catch (const EAppException& e) {
        AMessage = Format(unavailable, {folder, e.Message()});
        return false;
    }
    return true;
}
