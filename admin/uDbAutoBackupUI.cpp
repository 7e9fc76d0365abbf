#include "uDbAutoBackupUI.h"

bool TDbAutoBackupUI::RemindBackup(const TDbConnectionParams& AParams, TProgramParameters* AParameters)
{
    return false;
}

bool TDbAutoBackupUI::BackupAtClose(const TDbConnectionParams& AParams, TProgramParameters* AParameters,
                                    bool AIsAdmin)
{
    return false;
}

TExitCloseOptionProvider TDbAutoBackupUI::CloseOption(TDbCloseBackupContextFunc AContext)
{
    // Nothing to offer until the backup windows exist: the question keeps its two buttons.
    return [AContext](QString&, TExitCloseAction&) { return false; };
}
