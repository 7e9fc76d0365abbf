#pragma once
// The log's table sink: once the shell attaches the main connection (after the schema is up to
// date), every log entry is also a row of dziennik, written through that connection and so part
// of whatever transaction is open on it at that moment.
//
// The connection is used only on its own thread. An entry logged on that thread is written at
// once (a closed connection fails the entry's table sink). An entry logged on any other thread
// is handed to the connection's thread and written when its event loop next runs; the file line
// is written at once either way. Rows still waiting when the connection is detached are dropped.

#include "uAppLog.h"

class TDbConnection;

// Attaches the table sink to AConnection (nullptr detaches); call it on the connection's
// thread. The sink detaches itself when the connection is destroyed. LogToTable (uAppLog.h)
// still switches the sink on and off.
void SetLogConnection(TDbConnection* AConnection);
TDbConnection* LogConnection();

// The row of one entry: czas, poziom, program, komputer, uzytkownik_windows, tresc.
// Raises EDatabaseError when the connection is closed or the insert fails.
void WriteLogTable(TDbConnection& AConnection, const TLogEntry& AEntry);
