#pragma once
// Who and where the program runs: the workstation and account names the log, the schema
// records and the session rows carry. Each is the environment variable when set.

#include <QString>

// COMPUTERNAME, else the host name up to its first dot, upper-cased, at most 15 characters.
QString ComputerName();
// USERNAME, else USER.
QString WindowsUserName();
// USERDOMAIN, else empty.
QString UserDomain();
// The running executable's full path (empty before the application object exists).
QString ApplicationExeFileName();
