#pragma once
// One key pair per fuzz run, made on first use: the targets sign and verify with it.
#include "servicedata/uLicenseSignature.h"

struct TFuzzKeys
{
    QByteArray Private;
    QByteArray Public;
    TFuzzKeys() { TLicenseSignature::GenerateKeyPair(Private, Public); }

    static const TFuzzKeys& Get()
    {
        static const TFuzzKeys keys;
        return keys;
    }
};
