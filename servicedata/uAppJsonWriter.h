#pragma once
// Compact JSON text whose object members stay in the order they were written, in pure ASCII.
//
// The maker's service and the signed tokens take members in a fixed order ("product", "token",
// then the operation's own fields; "alg" before "kid"), which QJsonObject cannot keep: it sorts
// its keys. Every character below U+0020 and above U+007F is written as a \u escape of its
// UTF-16 unit (a surrogate pair as two escapes), so the text is ASCII and its bytes are the same
// in ASCII and UTF-8. No white space is written.
//
//     TAppJsonWriter json;
//     json.BeginObject().Add("product", AProduct).Add("since", ASince).EndObject();
//     QByteArray body = json.Bytes(); // {"product":"VARNO_ORVELA","since":0}
//
// Misuse (a value without a name inside an object, a name inside an array, unbalanced ends)
// is a programming error and raises EArgumentException.

#include "foundation/uAppException.h"

#include <QByteArray>
#include <QString>
#include <vector>

class TAppJsonWriter
{
public:
    TAppJsonWriter& BeginObject();
    TAppJsonWriter& EndObject();
    TAppJsonWriter& BeginArray();
    TAppJsonWriter& EndArray();

    // The member's name; the next value or container belongs to it.
    TAppJsonWriter& Name(const QString& AName);

    TAppJsonWriter& Value(const QString& AValue);
    TAppJsonWriter& Value(const char* AValue) { return Value(QString::fromUtf8(AValue)); }
    TAppJsonWriter& Value(qint64 AValue);
    TAppJsonWriter& Value(int AValue) { return Value(qint64(AValue)); }
    TAppJsonWriter& Value(bool AValue);
    TAppJsonWriter& Null();

    // A member in one call: Name(AName).Value(AValue). (A literal text has its own overload:
    // it would otherwise turn into a Boolean.)
    TAppJsonWriter& Add(const QString& AName, const QString& AValue) { return Name(AName).Value(AValue); }
    TAppJsonWriter& Add(const QString& AName, const char* AValue) { return Name(AName).Value(AValue); }
    TAppJsonWriter& Add(const QString& AName, qint64 AValue) { return Name(AName).Value(AValue); }
    TAppJsonWriter& Add(const QString& AName, int AValue) { return Name(AName).Value(AValue); }
    TAppJsonWriter& Add(const QString& AName, bool AValue) { return Name(AName).Value(AValue); }

    // The text written so far; complete once every container has ended.
    const QString& Text() const { return FText; }
    QByteArray Bytes() const { return FText.toLatin1(); }
    bool IsComplete() const { return FStack.empty() && !FText.isEmpty(); }

    // A JSON string literal of the text, quotes included, escaped as above.
    static QString Quote(const QString& AText);

private:
    struct TLevel
    {
        bool IsObject = false;
        bool First = true;
        bool HasName = false; // objects: a name waits for its value
    };
    void BeforeValue();
    void End(bool AObject);

    QString FText;
    std::vector<TLevel> FStack;
};
