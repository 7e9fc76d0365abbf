#pragma once
// The program's named database connections and which of them is the default, kept in
// "<program>_Polaczenia.dat" in the data folder: INI text inside the file-encryption envelope,
// so passwords are never on disk in the clear. A plain INI file is still read.

#include "uAppException.h"
#include "uDbConnectionParams.h"

#include <QList>
#include <QString>
#include <QStringList>

ORVELA_EXCEPTION(EDbConnectionConfig, EAppException);

class TDbConnectionConfig
{
public:
    TDbConnectionConfig() = default;

    static QString DefaultFileName(const QString& AExeFileName = QString());
    static QString FileNameOf(const QString& AExeFileName = QString());
    // Where another program of the maker keeps the connections file named AFileName.
    static QString LocateFile(const QString& AFileName);

    void LoadFromFile(const QString& AFileName);
    void SaveToFile(const QString& AFileName) const;
    void Clear();

    int IndexOf(const QString& AName) const;
    bool Find(const QString& AName, TDbConnectionParams& AParams) const;
    bool GetDefault(TDbConnectionParams& AParams) const;
    void AddOrUpdate(const TDbConnectionParams& AParams);
    void Delete(const QString& AName);
    QStringList GetNames() const;
    // Raises std::out_of_range for a position outside the list.
    TDbConnectionParams GetItem(int AIndex) const;

    int Count() const { return int(FConnections.size()); }
    QString DefaultName() const { return FDefaultName; }
    void SetDefaultName(const QString& AName);

    // The INI text of the file, before it is enciphered.
    QString ToIniText() const;
    void LoadFromIniText(const QString& AText);

private:
    static void ValidateName(const QString& AName);

    QList<TDbConnectionParams> FConnections;
    QString FDefaultName;
};
