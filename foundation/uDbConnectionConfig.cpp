/*
 * Keeps a list of named database connections and the name of the default one, and moves both to
 * and from an encrypted file. Loading reads the bytes, decrypts them or accepts hand-written clear
 * text, decodes them and parses INI sections into the list; saving goes the other way and ends in
 * an encrypted envelope. Look-ups go through IndexOf, so names that differ only as SameTextLocale
 * ignores are one connection. The default is held as a name, not a position, so the methods that
 * change the list also keep it pointing at an entry.
 */
#include "uDbConnectionConfig.h"

#include "uAppDataFolder.h"
#include "uAppFiles.h"
#include "uAppFormat.h"
#include "uAppLog.h"
#include "uAppText.h"
#include "uDeploymentSettings.h"
#include "uFileEncryption.h"
#include "uIniText.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <stdexcept>

namespace {

const QString GeneralSection = QStringLiteral("General");
// A connection's section name is this prefix followed by its name, so "Connection:Biuro" holds the
// connection "Biuro". Changing the prefix would make the connections in existing files invisible
// to LoadFromIniText.
const QString ConnectionPrefix = QStringLiteral("Connection:");
const QString OptionPrefix = QStringLiteral("Option.");
// LocateFile's limit of 15 is the length of this suffix; change the two together.
const QString FileSuffix = QStringLiteral("_Polaczenia.dat");

// A connections file written by hand in the clear is still read; anything else that is not an
// envelope (one cut short, bytes that are not text, text without a section) is a damaged file,
// not an empty list: taken for one, the next save would overwrite it.
bool IsPlainIniText(const QByteArray& ABytes)
{
    // LoadFromFile asks here only after IsEncrypted has said no, so bytes that still begin with
    // the envelope's mark are a broken envelope and not text.
    if (ABytes.startsWith(QByteArrayLiteral("VRNE")))
        return false;
    QString text;
    // A UTF-16 byte order mark is looked for first, because such bytes would fail the strict UTF-8
    // decoding below.
    if (ABytes.startsWith("\xFF\xFE") || ABytes.startsWith("\xFE\xFF")) {
        text = TIniText::DecodeText(ABytes);
    } else {
        QStringDecoder decoder(QStringConverter::Utf8);
        text = decoder.decode(ABytes);
        if (decoder.hasError())
            return false;
    }
    // One line in square brackets is enough, whatever its name. An empty file has none and
    // therefore counts as damaged.
    bool section = false;
    for (const QChar c : std::as_const(text))
        if (c.unicode() < 0x20 && c != QLatin1Char('\t') && c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            return false;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        const QString trimmed = TrimText(line);
        if (trimmed.startsWith(QLatin1Char('[')) && trimmed.endsWith(QLatin1Char(']')))
            section = true;
    }
    WipeText(text);
    return section;
}

} // namespace

QString TDbConnectionConfig::FileNameOf(const QString& AExeFileName)
{
    return ExeBaseName(AExeFileName) + FileSuffix;
}

QString TDbConnectionConfig::DefaultFileName(const QString& AExeFileName)
{
    return DataFilePath(FileNameOf(AExeFileName), AExeFileName);
}

// Works back from the file name to the program it belongs to: "Biuro_Polaczenia.dat" gives
// "Biuro.exe" in the same folder, and LocateDataFile searches on behalf of that program. A name
// without the suffix, one that is nothing but the suffix, or a search that finds nothing gives the
// path back unchanged.
QString TDbConnectionConfig::LocateFile(const QString& AFileName)
{
    const QFileInfo info(AFileName);
    const QString name = info.fileName();
    if (name.size() <= 15 || !name.endsWith(FileSuffix, Qt::CaseInsensitive))
        return AFileName;
    const QString exe = QDir(info.absolutePath())
                            .filePath(name.left(name.size() - FileSuffix.size()) + QStringLiteral(".exe"));
    const QString found = LocateDataFile(name, exe);
    return found.isEmpty() ? AFileName : found;
}

void TDbConnectionConfig::Clear()
{
    FConnections.clear();
    FDefaultName.clear();
}

// Answers the first match, or -1.
int TDbConnectionConfig::IndexOf(const QString& AName) const
{
    for (int i = 0; i < FConnections.size(); ++i)
        if (SameTextLocale(FConnections.at(i).Name, AName))
            return i;
    return -1;
}

bool TDbConnectionConfig::Find(const QString& AName, TDbConnectionParams& AParams) const
{
    const int index = IndexOf(AName);
    if (index < 0) {
        // A miss resets the caller's record, so values from an earlier look-up cannot be taken for
        // this connection's.
        AParams = TDbConnectionParams();
        return false;
    }
    AParams = FConnections.at(index);
    return true;
}

bool TDbConnectionConfig::GetDefault(TDbConnectionParams& AParams) const
{
    return Find(FDefaultName, AParams);
}

// The name becomes part of a section heading in square brackets, where a bracket of its own would
// make the heading ambiguous.
void TDbConnectionConfig::ValidateName(const QString& AName)
{
    if (TrimText(AName).isEmpty() || AName.contains(QLatin1Char('[')) || AName.contains(QLatin1Char(']')))
        throw EDbConnectionConfig(Format(
            QStringLiteral(
                "Nieprawidłowa nazwa połączenia \"%s\". Nazwa nie może być pusta ani zawierać znaków [ ]."),
            {AName}));
}

void TDbConnectionConfig::AddOrUpdate(const TDbConnectionParams& AParams)
{
    ValidateName(AParams.Name);
    const int index = IndexOf(AParams.Name);
    if (index >= 0) {
        // The default keeps pointing at the entry, in its new spelling.
        if (SameTextLocale(FDefaultName, FConnections.at(index).Name))
            FDefaultName = AParams.Name;
        // The whole entry is replaced in its place, so the order of the list stays. The comparison
        // above needs the old name and must come first.
        FConnections[index] = AParams;
    } else {
        FConnections.append(AParams);
    }
    // Applies to updates too: after SetDefaultName has cleared the default, the next connection
    // added or changed becomes it.
    if (FDefaultName.isEmpty())
        FDefaultName = AParams.Name;
}

void TDbConnectionConfig::Delete(const QString& AName)
{
    const int index = IndexOf(AName);
    if (index < 0)
        return;
    FConnections.removeAt(index);
    // Deleting the default hands the role to the first entry left: from A, B, C with default B,
    // deleting B makes A the default. Deleting the last entry leaves no default.
    if (SameTextLocale(FDefaultName, AName))
        FDefaultName = FConnections.isEmpty() ? QString() : FConnections.first().Name;
}

QStringList TDbConnectionConfig::GetNames() const
{
    QStringList names;
    for (const TDbConnectionParams& params : FConnections)
        names << params.Name;
    return names;
}

TDbConnectionParams TDbConnectionConfig::GetItem(int AIndex) const
{
    // A bad index is a caller's programming error and raises a standard exception, unlike the
    // EDbConnectionConfig used for messages to the user.
    if (AIndex < 0 || AIndex >= FConnections.size())
        throw std::out_of_range("TDbConnectionConfig::GetItem: index out of range");
    return FConnections.at(AIndex);
}

void TDbConnectionConfig::SetDefaultName(const QString& AName)
{
    if (AName.isEmpty()) {
        FDefaultName.clear();
        return;
    }
    const int index = IndexOf(AName);
    if (index < 0)
        throw EDbConnectionConfig(Format(QStringLiteral("Połączenie \"%s\" nie istnieje."), {AName}));
    // The list's own spelling is kept, not the caller's.
    FDefaultName = FConnections.at(index).Name;
}

// The text holds the passwords in the clear, so a caller should wipe it after use, as SaveToFile
// does.
QString TDbConnectionConfig::ToIniText() const
{
    TIniText ini;
    ini.WriteString(GeneralSection, QStringLiteral("Default"), FDefaultName);
    for (const TDbConnectionParams& params : FConnections) {
        const QString section = ConnectionPrefix + params.Name;
        ini.AddSection(section);
        ini.WriteString(section, QStringLiteral("Provider"), params.Provider);
        ini.WriteString(section, QStringLiteral("Server"), params.Server);
        ini.WriteInteger(section, QStringLiteral("Port"), params.Port);
        ini.WriteString(section, QStringLiteral("Database"), params.Database);
        ini.WriteString(section, QStringLiteral("UserName"), params.UserName);
        ini.WriteString(section, QStringLiteral("Password"), params.Password);
        ini.WriteBool(section, QStringLiteral("WindowsAuthentication"), params.WindowsAuthentication);
        for (const QString& line : SplitLines(params.SpecificOptions)) {
            // Only the first "=" separates, so a value may hold more: "A=b=c" is written as key
            // "Option.A" with value "b=c". A line without "=" gets an empty value and reads back
            // as "Name=".
            const int eq = line.indexOf(QLatin1Char('='));
            const QString name = eq < 0 ? line : line.left(eq);
            if (name.isEmpty())
                continue;
            ini.WriteString(section, OptionPrefix + name, eq < 0 ? QString() : line.mid(eq + 1));
        }
    }
    return ini.ToText();
}

// Replaces the whole list. Names are taken as they stand in the section headings, without
// ValidateName.
void TDbConnectionConfig::LoadFromIniText(const QString& AText)
{
    Clear();
    const TIniText ini = TIniText::Parse(AText);
    for (const QString& section : ini.Sections()) {
        if (!section.startsWith(ConnectionPrefix, Qt::CaseInsensitive))
            continue;
        TDbConnectionParams params;
        params.Name = section.mid(ConnectionPrefix.size());
        // Of two sections naming the same connection the first wins.
        if (IndexOf(params.Name) >= 0)
            continue;
        params.Provider = ini.ReadString(section, QStringLiteral("Provider"));
        params.Server = ini.ReadString(section, QStringLiteral("Server"));
        params.Port = ini.ReadInteger(section, QStringLiteral("Port"), 0);
        params.Database = ini.ReadString(section, QStringLiteral("Database"));
        params.UserName = ini.ReadString(section, QStringLiteral("UserName"));
        params.Password = ini.ReadString(section, QStringLiteral("Password"));
        // Used when the file does not state the flag: SQL Server without a user name means
        // integrated login.
        const bool windowsDefault =
            SameTextLocale(params.Provider, QStringLiteral("SQL Server")) && params.UserName.isEmpty();
        params.WindowsAuthentication =
            ini.ReadBool(section, QStringLiteral("WindowsAuthentication"), windowsDefault);
        for (const TIniText::TKeyValue& kv : ini.Keys(section))
            if (kv.first.startsWith(OptionPrefix, Qt::CaseInsensitive))
                params.SpecificOptions +=
                    kv.first.mid(OptionPrefix.size()) + QLatin1Char('=') + kv.second + QLatin1Char('\n');
        FConnections.append(params);
    }
    const QString defaultName = ini.ReadString(GeneralSection, QStringLiteral("Default"));
    // An absent, empty or unknown default falls back to the first connection, so a default cleared
    // before saving does not stay cleared after loading.
    const int index = defaultName.isEmpty() ? -1 : IndexOf(defaultName);
    if (index >= 0)
        FDefaultName = FConnections.at(index).Name;
    else if (!FConnections.isEmpty())
        FDefaultName = FConnections.first().Name;
}

// A missing file is an empty list and no error. The list is cleared first, so after a failure it
// does not still show the previous file's connections.
void TDbConnectionConfig::LoadFromFile(const QString& AFileName)
{
    Clear();
    QFile file(AFileName);
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly))
        throw EDbConnectionConfig(
            Format(QStringLiteral("Nie można odczytać pliku \"%s\": %s"), {AFileName, file.errorString()}));
    QByteArray bytes = file.readAll();
    if (TFileEncryption::IsEncrypted(bytes))
        bytes = TDeploymentSettings::Decrypt(bytes);
    else if (!IsPlainIniText(bytes))
        throw EDbConnectionConfig(Format(QStringLiteral("Plik \"%s\" jest uszkodzony: %s"),
                                         {AFileName, QStringLiteral("Dane nie są zaszyfrowane lub mają "
                                                                    "nieprawidłowy format.")}));
    QString text = TIniText::DecodeText(bytes);
    WipeBytes(bytes);
    LoadFromIniText(text);
    WipeText(text);
}

namespace {

// An existing file that LoadFromFile refuses is moved to "<name>.uszkodzony-<yyyyMMdd-HHmmss>"
// and logged before a new one is written over it.
void KeepDamagedFile(const QString& AFileName)
{
    if (!QFileInfo(AFileName).isFile())
        return;
    QString reason;
    // A trial load into a throwaway object decides: if it succeeds, the file is sound and stays
    // where it is to be overwritten. An exception of a type not caught here passes on and stops
    // the save.
    try {
        TDbConnectionConfig probe;
        probe.LoadFromFile(AFileName);
        return;
    } catch (const EAppException& e) {
        reason = e.Message();
    }
    const QString base = AFileName + QStringLiteral(".uszkodzony-") +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString target = base;
    // Several files set aside within one second get "-1", "-2" and so on after the time.
    for (int counter = 1; QFileInfo::exists(target); ++counter)
        target = base + QLatin1Char('-') + QString::number(counter);
    // Failing to move the damaged file ends the save, because writing on would destroy the only
    // copy.
    if (!QFile::rename(AFileName, target))
        throw EDbConnectionConfig(Format(
            QStringLiteral("Plik \"%s\" jest uszkodzony i nie można go odłożyć jako \"%s\" - nowy plik "
                           "nie został zapisany."),
            {AFileName, target}));
    LogWarningFmt(QStringLiteral("Uszkodzony plik połączeń z bazą danych odłożono jako %s (%s)."),
                  {target, reason});
}

} // namespace

// The result is encrypted even when the list was loaded from clear text.
void TDbConnectionConfig::SaveToFile(const QString& AFileName) const
{
    const QString folder = QFileInfo(AFileName).path();
    if (!QFileInfo(AFileName).dir().exists() && !CreateOwnerOnlyFolder(folder))
        throw EDbConnectionConfig(Format(QStringLiteral("Nie można utworzyć katalogu \"%s\"."), {folder}));
    QString text = ToIniText();
    QByteArray plain = text.toUtf8();
    WipeText(text);
    QByteArray envelope;
    try {
        envelope = TDeploymentSettings::Encrypt(plain);
    } catch (...) {
        // The plain bytes hold passwords, so they are wiped on the failing path as well before the
        // error goes on.
        WipeBytes(plain);
        throw;
    }
    WipeBytes(plain);
    // Runs only once the new envelope is ready, so a failed encryption leaves the existing file
    // untouched under its name, and before the write, which would replace it.
    KeepDamagedFile(AFileName);
    QString error;
    if (!WriteFileAtomic(AFileName, envelope, &error))
        throw EDbConnectionConfig(
            Format(QStringLiteral("Nie można zapisać pliku \"%s\": %s"), {AFileName, error}));
}
