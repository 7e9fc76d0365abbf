#pragma once
// Test helpers for amounts: C("1 200,50") reads an amount as a user types it, and failed
// comparisons show amounts as their decimal text instead of raw bytes.

#include "foundation/uCurrency.h"

#include <QtTest/QtTest>

inline Currency C(const char* AText)
{
    return Currency::Parse(QString::fromUtf8(AText));
}

// Found by QCOMPARE through argument-dependent lookup.
inline char* toString(const Currency& AValue)
{
    return qstrdup(AValue.ToDecimalText().toUtf8().constData());
}
