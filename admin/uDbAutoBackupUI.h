#pragma once
// The automatic backup as the session calls it: the reminder shown to an administrator at start
// and the backup run when the program closes. The automatic backup itself (its settings, its
// schedule and its progress window) comes with the administration windows; until then neither
// call does anything, and both answer false (no reminder shown, no backup made), so start-up and
// closing go on exactly as they would with the automatic backup switched off.

#include "foundation/uDbConnectionParams.h"

class TProgramParameters;

class TDbAutoBackupUI
{
public:
    // At start, for an administrator: offers a copy when one is due; true when a copy was made.
    static bool RemindBackup(const TDbConnectionParams& AParams, TProgramParameters* AParameters);
    // At the first close of an administrator: runs the backup when it is switched on and due;
    // never stops the closing. True when a copy was made.
    static bool BackupAtClose(const TDbConnectionParams& AParams, TProgramParameters* AParameters,
                              bool AIsAdmin);

    TDbAutoBackupUI() = delete;
};
