#pragma once
// The secrets of remembered logins and trusted computers: random selectors and secrets handed to
// the workstation, and the SHA-256 digests the database keeps in their place.

#include <QString>

// The lower-case hexadecimal SHA-256 of the text's UTF-8 bytes (64 characters).
QString Sha256Hex(const QString& AText);
// ACount random bytes from the system generator as lower-case hexadecimal (two characters a byte).
QString RandomHex(int ACount);
// Two hexadecimal digests compared ignoring the case of A to Z, in time that does not depend on
// where they differ.
bool SameDigest(const QString& A, const QString& B);
