/*
 * Builds the connection layer's error, its details text and the tests by which callers recognise
 * two kinds of failure. The kind is fixed when the error is constructed, so asking about it needs
 * no parsing of messages. Reading a database's native code is a separate step that works on the
 * code text alone.
 */
#include "uDbError.h"

#include <QRegularExpression>

EDatabaseError::EDatabaseError(QString AMessage, QString ANativeCode, TDbFailure AFailure,
                               QString ADriverText)
    : EAppException(std::move(AMessage)), FNativeCode(std::move(ANativeCode)), FFailure(AFailure),
      FDriverText(std::move(ADriverText))
{
}

QString EDatabaseError::Details() const
{
    const QString code = FNativeCode.trimmed();
    // Text "X" with code "5" gives "X (kod 5)"; with neither known the result is empty.
    if (code.isEmpty())
        return FDriverText;
    const QString codeText = QStringLiteral("kod ") + code;
    return FDriverText.isEmpty() ? codeText
                                 : FDriverText + QStringLiteral(" (") + codeText + QLatin1Char(')');
}

QString DatabaseBusyText()
{
    return QStringLiteral("Baza danych jest chwilowo zajęta przez innego użytkownika - spróbuj ponownie.");
}

bool IsDatabaseBusy(const std::exception& AError)
{
    const auto* error = dynamic_cast<const EDatabaseError*>(&AError);
    return error && error->IsBusy();
}

QString DuplicateDataText()
{
    return QStringLiteral(
        "Inny użytkownik zapisał w tej samej chwili te same dane - odśwież dane i spróbuj ponownie.");
}

bool IsDuplicateKey(const std::exception& AError)
{
    const auto* error = dynamic_cast<const EDatabaseError*>(&AError);
    return error && error->IsDuplicate();
}

bool IsDuplicateKeyCode(bool ASqlServer, const QString& ANativeCode)
{
    // SQLite's code must be the whole trimmed text: "2067" matches, while "2067;1" does not
    // convert and counts as no duplicate.
    if (!ASqlServer) {
        bool ok = false;
        const int code = ANativeCode.trimmed().toInt(&ok);
        return ok && (code == 2067 || code == 1555);
    }
    // The ODBC driver may give the state and the server's number together ("23000;2627").
    static const QRegularExpression numbers(QStringLiteral("\\d+"));
    // Whole runs of digits are compared, so "23000;2627" matches on its second run and "12627"
    // does not match.
    for (auto it = numbers.globalMatch(ANativeCode); it.hasNext();) {
        const QString number = it.next().captured();
        if (number == QLatin1String("2627") || number == QLatin1String("2601"))
            return true;
    }
    return false;
}
