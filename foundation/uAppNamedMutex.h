#pragma once
// Computer-wide named locks. A lock is a Unix socket bound in the abstract namespace under the
// lock's name: bound means held; the kernel frees it when the holding process ends, as an
// abandoned mutex is freed; every process of the machine sees the same names.

#include <QString>

class TAppNamedMutex
{
public:
    // Takes the lock: a handle above 0, 0 when another holder has it. Raises EAppException
    // with the system's text for any other failure.
    static int TryAcquire(const QString& AName);
    static void Release(int AHandle);
    // Whether anybody (this process included) holds the lock.
    static bool IsHeld(const QString& AName);

    TAppNamedMutex() = delete;
};
