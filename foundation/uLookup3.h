#pragma once
// Bob Jenkins' lookup3 hash (hashlittle): a 32-bit hash of a byte string with an initial value.
// Names stored in the user's settings carry it, so its values must stay those of the published
// function on every machine: the bytes are read as little-endian words whatever the processor.

#include <QString>
#include <QtGlobal>

quint32 HashLittle(const void* AKey, qsizetype ALength, quint32 AInitVal);
// The hash of a text's UTF-16LE bytes (two bytes per character, no terminator).
quint32 HashLittleText(const QString& AText, quint32 AInitVal);
