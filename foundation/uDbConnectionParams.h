#pragma once
// One named database connection, as the connections file keeps it.

#include <QString>

struct TDbConnectionParams
{
    QString Name;
    QString Provider;  // "SQL Server", "SQLite" (a Compact file: "SQL Server" with the Compact option)
    QString Server;    // server, or server\instance; unused for file databases
    int Port = 0;      // 0: the provider's default port
    QString Database;  // database name, or the path of a database file
    QString UserName;
    QString Password;
    QString SpecificOptions; // one option a line: "Provider.Option=Value" or "Option=Value"
    bool WindowsAuthentication = false;

    bool operator==(const TDbConnectionParams&) const = default;
};
