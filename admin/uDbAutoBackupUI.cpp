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
