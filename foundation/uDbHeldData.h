#pragma once
// The record of the SQLite database files that have held the program's data: a start finished
// preparing each of them (its tables and its first administrator made). An empty file among them
// is a database that lost its data (a failed copy or synchronisation emptied it while the program
// was closed), not a first start; a first start that never finished left its file unrecorded.
//
// The record is a plain text file beside the connections file ("<program>_Bazy.txt" next to
// "<program>_Polaczenia.dat"), one absolute path a line. It lies outside the database file, so
// emptying the file cannot erase it; and apart from the connections file, which the connections
// window rewrites from its own list and whose every write derives an encryption key. It holds
// paths only, nothing secret.

#include <QString>

class TDbHeldData
{
public:
    // The record that belongs with the connections file AConnectionsFile.
    static QString FileNameFor(const QString& AConnectionsFile);
    // Whether the record names ADatabaseFile (paths compared absolute and cleaned). A record that
    // is missing, cannot be read or is larger than MaxSize names nothing.
    static bool Contains(const QString& ARecordFile, const QString& ADatabaseFile);
    // Adds ADatabaseFile (nothing when the record names it already); raises EAppException with the
    // reason when the record cannot be written.
    static void Add(const QString& ARecordFile, const QString& ADatabaseFile);

    // A record holds a few paths: anything larger is not a record of this program.
    static constexpr qint64 MaxSize = 65536;

    TDbHeldData() = delete;
};
