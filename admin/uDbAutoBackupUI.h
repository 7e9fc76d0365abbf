#pragma once
// The automatic backup as the session calls it: the reminder shown to an administrator at start,
// the backup run when the program closes, and the extra button of the exit question that backs
// the database up and closes. The automatic backup itself (its settings, its schedule and its
// progress window) comes with the administration windows; until then none of them does anything:
// both calls answer false (no reminder shown, no backup made) and the exit question offers no
// extra button, so start-up and closing go on exactly as they would with the automatic backup
// switched off.

#include "foundation/uDbConnectionParams.h"
#include "ui/uAppExitGuard.h"

#include <functional>

class TProgramParameters;

// Whether the backup button of the exit question may be offered now, with the connection and the
// program parameters it would use (the main window answers: an administrator, and no backup at
// closing has run yet).
using TDbCloseBackupContextFunc =
    std::function<bool(TDbConnectionParams& AParams, TProgramParameters*& AParameters)>;

class TDbAutoBackupUI
{
public:
    // At start, for an administrator: offers a copy when one is due; true when a copy was made.
    static bool RemindBackup(const TDbConnectionParams& AParams, TProgramParameters* AParameters);
    // At the first close of an administrator: runs the backup when it is switched on and due;
    // never stops the closing. True when a copy was made.
    static bool BackupAtClose(const TDbConnectionParams& AParams, TProgramParameters* AParameters,
                              bool AIsAdmin);
    // The provider of the exit question's extra button "Utwórz kopię bazy i zamknij", asking
    // AContext each time the question is asked.
    static TExitCloseOptionProvider CloseOption(TDbCloseBackupContextFunc AContext);

    TDbAutoBackupUI() = delete;
};
