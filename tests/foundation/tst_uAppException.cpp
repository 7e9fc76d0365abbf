/*
 * Passes errors of several kinds as exception pointers to the functions that give their text,
 * their class name and whether they are a silent abort. The table test then rethrows each error to
 * check that the overload taking a reference agrees with the one taking a pointer.
 */
#include "uTestSupport.h"

#include "foundation/uAppException.h"

#include <stdexcept>

namespace {

// Derived from EAppException, so the table can show that the name of the actual class is reported
// and not that of its base.
ORVELA_EXCEPTION(ESampleStoreError, EAppException);

// Has no std::exception base, so only a catch-all handler can take it.
struct TOddThrow
{
    int Code = 7;
};

} // namespace

// QTest columns and QFETCH store their values by metatype, which this type needs to have declared.
Q_DECLARE_METATYPE(std::exception_ptr)

// The one text and class name every reporter of errors uses, for each kind of error.
class TTestAppException : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void textAndClassOfAnyError_data()
    {
        QTest::addColumn<std::exception_ptr>("error");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("className");
        const QString general = QStringLiteral("Wystąpił nieoczekiwany błąd.");
        QTest::newRow("own") << std::make_exception_ptr(
                                    ESampleStoreError(QStringLiteral("Brak miejsca na dysku.")))
                             << QStringLiteral("Brak miejsca na dysku.")
                             << QStringLiteral("ESampleStoreError");
        // White space alone counts as no text, yet the class name is still given.
        QTest::newRow("own, blank") << std::make_exception_ptr(EAppException(QStringLiteral(" \t")))
                                    << general << QStringLiteral("EAppException");
        // what() comes in the locale's encoding (UTF-8 here).
        QTest::newRow("standard") << std::make_exception_ptr(std::out_of_range("indeks poza zakresem: żółw"))
                                  << QStringLiteral("indeks poza zakresem: żółw")
                                  << QStringLiteral("std::out_of_range");
        QTest::newRow("standard, empty") << std::make_exception_ptr(std::runtime_error("")) << general
                                         << QStringLiteral("std::runtime_error");
        QTest::newRow("another kind")
            << std::make_exception_ptr(TOddThrow()) << general << QStringLiteral("nieznany wyjątek");
        // A null pointer gets the general sentence but an empty class name.
        QTest::newRow("none") << std::exception_ptr() << general << QString();
    }

    void textAndClassOfAnyError()
    {
        QFETCH(std::exception_ptr, error);
        QFETCH(QString, text);
        QFETCH(QString, className);
        QCOMPARE(ExceptionText(error), text);
        QCOMPARE(ExceptionClassName(error), className);
        try {
            // Rethrowing a null pointer is undefined behaviour, so the "none" row skips it.
            if (error)
                std::rethrow_exception(error);
        } catch (const std::exception& e) {
            QCOMPARE(ExceptionText(e), text);
        } catch (...) {
        }
    }

    void abortIsToldApart()
    {
        QVERIFY(IsAbortException(std::make_exception_ptr(EAbort(QStringLiteral("cicho")))));
        QVERIFY(!IsAbortException(std::make_exception_ptr(EAppException(QStringLiteral("głośno")))));
        QVERIFY(!IsAbortException(std::make_exception_ptr(std::runtime_error("x"))));
        // No error at all is not an abort either.
        QVERIFY(!IsAbortException(std::exception_ptr()));
    }
};

ORVELA_TEST_MAIN(TTestAppException)
#include "tst_uAppException.moc"
