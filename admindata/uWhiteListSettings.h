#pragma once
// Where the tax white-list flat file is kept and whether it is downloaded at start, shared by
// every workstation on the database (program parameters "biala_lista_katalog" and
// "biala_lista_pobieranie_automatyczne").
//
// The folder is a full path: a folder of this computer ("/mnt/varno/BialaLista"), or, for
// workstations of another system sharing the database, "\\SERWER\Varno\BialaLista" or
// "D:\Varno\BialaLista". Only a folder of this computer can be tried from here.

#include <QString>

class TProgramParameters;

struct TWhiteListSettings
{
    QString DataDirectory; // empty: each computer keeps the list in a folder of its own
    bool AutoDownload = true;
};

constexpr int WhiteListDirectoryMaxLength = 240;

void DefaultWhiteListSettings(TWhiteListSettings& ASettings);
// The rules of the folder's text (length, characters, a full path); touches no disk. An empty
// folder is valid.
bool CheckWhiteListDirectory(const TWhiteListSettings& ASettings, QString& AMessage);
// The stored settings; the defaults without a store. Database errors raise.
TWhiteListSettings LoadWhiteListSettings(TProgramParameters* AParameters);
// Re-checks the folder's text (EProgramParameterError with the message) and writes both keys.
void SaveWhiteListSettings(TProgramParameters* AParameters, const TWhiteListSettings& ASettings);
// The check made before saving: the text rules, then the folder is created when missing and a
// test file is written into it and deleted.
bool ValidateWhiteListDirectory(const QString& AFolder, QString& AMessage);
