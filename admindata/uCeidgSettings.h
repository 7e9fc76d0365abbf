#pragma once
// The access token of the business-registry data service (CEIDG), shared by every workstation
// on the database. The program parameter "ceidg_token" holds it only inside the file-encryption
// envelope of the deployment's secret (standard Base64 of the envelope of the token's UTF-8
// bytes): the table never holds the token in the clear, and the token is never logged.

#include <QString>

class TProgramParameters;

constexpr int CeidgTokenMaxLength = 2000;

// The stored form of a token; "" for an empty token.
QString EncodeCeidgToken(const QString& AToken);
// The token of a stored form; "" for a blank one. A value that does not open (not Base64, no
// envelope, another deployment's secret, not UTF-8) raises EProgramParameterError saying so.
QString DecodeCeidgToken(const QString& AStored);
// The token; "" without a store. A stored value that does not open gives "" with the reason in
// AError; database errors raise.
QString LoadCeidgToken(TProgramParameters* AParameters, QString& AError);
// Writes the trimmed token; an empty (or blank) one removes the stored value.
void SaveCeidgToken(TProgramParameters* AParameters, const QString& AToken);
