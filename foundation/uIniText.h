#pragma once
// The INI text of the program's own files (the connections file, the deployment settings).
// The reader tolerates hand-edited files: every line is trimmed; empty lines and lines
// beginning with ";" are skipped; "[name]" opens a section; "key=value" with both sides
// trimmed; lines before the first section are ignored; a repeated section's lines are
// ignored; section names and keys compare ignoring case; integers may be decimal or "0x" hex.
//
// Values that begin or end with a blank would lose it to the trimming, so the writer puts such
// values (and values that are themselves enclosed in double quotes) in double quotes and marks
// the text with "QuotedValues=1" in its first section; only texts with that mark have their
// quotes taken off, so files written before are read exactly as they always were.

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

class TIniText
{
public:
    using TKeyValue = QPair<QString, QString>;

    static TIniText Parse(const QString& AText);

    QStringList Sections() const;                         // in file order
    QList<TKeyValue> Keys(const QString& ASection) const; // in file order
    QString ReadString(const QString& ASection, const QString& AKey,
                       const QString& ADefault = QString()) const;
    int ReadInteger(const QString& ASection, const QString& AKey, int ADefault) const;
    bool ReadBool(const QString& ASection, const QString& AKey, bool ADefault) const;

    // Adds the section at the end when missing; replaces the key's value or appends the key.
    void AddSection(const QString& ASection);
    void WriteString(const QString& ASection, const QString& AKey, const QString& AValue);
    void WriteInteger(const QString& ASection, const QString& AKey, int AValue);
    void WriteBool(const QString& ASection, const QString& AKey, bool AValue);

    // CR LF after every line, an empty line after every section.
    QString ToText() const;

    // Decodes file bytes: a UTF-8, UTF-16 LE or UTF-16 BE signature selects that encoding
    // (and is skipped), otherwise UTF-8.
    static QString DecodeText(const QByteArray& ABytes);

    static const QString QuotedValuesKey;

    // The program's INI files hold a few hundred bytes: a file larger than this is damaged or not
    // one of them, and is refused by its size before anything of it is read.
    static constexpr qint64 MaxFileSize = 1024 * 1024;
    // The Polish refusal of a file of ASize bytes when that is more than MaxFileSize; empty
    // otherwise.
    static QString FileTooLargeText(const QString& AFileName, qint64 ASize);

private:
    struct TSection
    {
        QString Name;
        QList<TKeyValue> Values;
    };
    const TSection* Find(const QString& ASection) const;
    TSection* Find(const QString& ASection);
    static bool NeedsQuotes(const QString& AValue);
    void DropRepeatedSections();

    QList<TSection> FSections;
    // The place of each section by its name as written.
    QHash<QString, qsizetype> FIndex;
};
