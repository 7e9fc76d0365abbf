#include "uProjectTaskFigures.h"

#include "uProjectBilling.h"
#include "uProjectTypes.h"

#include "foundation/uDbConnection.h"

#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <limits>

namespace {

constexpr const char* FunctionName = "ORVELA_TASK_FIGURES";
constexpr int FigureCount = 4;
// The figures in the order of the sums and of the result's text.
constexpr TProjectFigure Figures[FigureCount] = {pfPlannedHours, pfActualHours, pfPlannedCost, pfActualCost};
constexpr char OutOfRangeMark = '-';

// One project's sums while its tasks are fed in. SQLite hands the memory over zeroed, which is
// the state of no task, and frees it itself: the record holds nothing to destroy. The sums are
// wider than money, so that only the total decides whether a figure fits, as when the total
// is made of the tasks one by one.
struct TSums
{
    __int128 Sum[FigureCount];
    int OutOfRange;
    bool Failed; // a value that is no number, or a fault of the program's own
};

// The sums of one aggregate, in the memory SQLite keeps for it (zeroed at the first step, the
// same block at every later call). SQLite aligns that memory to 8 bytes only, and sums of 128
// bits need 16, so the block is asked one alignment larger and the sums start at its first
// aligned byte. Without AMake the block is only looked up (null when no step ran).
TSums* SumsOf(sqlite3_context* AContext, bool AMake)
{
    constexpr std::uintptr_t Align = alignof(TSums);
    void* block = sqlite3_aggregate_context(AContext, AMake ? int(sizeof(TSums) + Align) : 0);
    if (!block)
        return nullptr;
    const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(block);
    return reinterpret_cast<TSums*>((address + Align - 1) & ~(Align - 1));
}

enum TRead
{
    rdNumber,
    rdOutOfRange,
    rdNotANumber
};

// A DECIMAL column's value as the task read reads it (DbDecimalUnits), without a QVariant for the
// numbers SQLite holds: a number that does not fit money is out of range, a text that is no number
// fails the figures.
TRead ReadUnits(sqlite3_value* AValue, qint64& AUnits)
{
    AUnits = 0;
    qint64 units = 0;
    switch (sqlite3_value_type(AValue)) {
    case SQLITE_NULL:
        return rdNumber;
    case SQLITE_INTEGER:
        if (qMulOverflow(qint64(sqlite3_value_int64(AValue)), Currency::Scale, &units))
            return rdOutOfRange;
        AUnits = units;
        return rdNumber;
    case SQLITE_FLOAT:
        return DbDecimalUnits(sqlite3_value_double(AValue), AUnits) ? rdNumber : rdOutOfRange;
    default:
        try {
            const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(AValue));
            AUnits = DbDecimalUnits(QVariant(QString::fromUtf8(text, sqlite3_value_bytes(AValue))));
            return rdNumber;
        } catch (const EDatabaseError&) {
            return rdNotANumber;
        }
    }
}

// Adds one task's hours on one basis and their cost.
void AddTask(TSums& ASums, int AHoursIndex, int ACostIndex, sqlite3_value* AHours, TBoardColumnKind AKind,
             Currency ARate, TRead ARateRead)
{
    const int hoursFigure = Figures[AHoursIndex];
    const int costFigure = Figures[ACostIndex];
    qint64 units = 0;
    switch (ReadUnits(AHours, units)) {
    case rdNotANumber:
        ASums.Failed = true;
        return;
    case rdOutOfRange:
        ASums.OutOfRange |= hoursFigure | costFigure;
        return;
    case rdNumber:
        break;
    }
    Currency hours;
    try {
        hours = TaskHoursToBill(Currency::FromRaw(units), AKind);
    } catch (const ECurrencyOverflow&) {
        ASums.OutOfRange |= hoursFigure | costFigure;
        return;
    }
    ASums.Sum[AHoursIndex] += hours.Raw();
    if (hours.IsZero())
        return; // costs nothing at any rate
    if (ARateRead != rdNumber) {
        ASums.OutOfRange |= costFigure;
        return;
    }
    try {
        ASums.Sum[ACostIndex] += BilledProduct(hours, ARate).Raw();
    } catch (const ECurrencyOverflow&) {
        ASums.OutOfRange |= costFigure;
    }
}

TRead Worse(TRead A, TRead B)
{
    return A > B ? A : B;
}

// One task: column kind, planned hours, actual hours, task rate, project rate.
void Step(sqlite3_context* AContext, int, sqlite3_value** AArgs)
{
    TSums* sums = SumsOf(AContext, true);
    if (!sums) {
        sqlite3_result_error_nomem(AContext);
        return;
    }
    try {
        const TBoardColumnKind kind = ColumnKindFromDb(sqlite3_value_int(AArgs[0]));
        qint64 taskRate = 0;
        qint64 projectRate = 0;
        // A rate that does not fit money (never stored by the program) leaves the task's costs out
        // of range, whichever of the two rates the task's cost would take.
        const TRead rateRead = Worse(ReadUnits(AArgs[3], taskRate), ReadUnits(AArgs[4], projectRate));
        const Currency rate = TaskRate(Currency::FromRaw(taskRate), Currency::FromRaw(projectRate));
        if (rateRead == rdNotANumber)
            sums->Failed = true;
        if (kind != bckCancelled)
            AddTask(*sums, 0, 2, AArgs[1], kind, rate, rateRead);
        AddTask(*sums, 1, 3, AArgs[2], kind, rate, rateRead);
    } catch (...) {
        sums->Failed = true; // nothing may leave a function SQLite calls
    }
}

void Final(sqlite3_context* AContext)
{
    const TSums* sums = SumsOf(AContext, false);
    if (sums && sums->Failed) {
        sqlite3_result_error(AContext, "ORVELA_TASK_FIGURES: a task's hours or rate is not a number", -1);
        return;
    }
    char text[FigureCount * 24];
    int length = 0;
    for (int i = 0; i < FigureCount; ++i) {
        const __int128 sum = sums ? sums->Sum[i] : 0;
        const bool fits = (!sums || (sums->OutOfRange & Figures[i]) == 0) &&
                          sum <= std::numeric_limits<qint64>::max() &&
                          sum >= std::numeric_limits<qint64>::min();
        if (i > 0)
            text[length++] = ' ';
        if (fits)
            length += std::snprintf(text + length, sizeof(text) - size_t(length), "%lld",
                                    static_cast<long long>(sum));
        else
            text[length++] = OutOfRangeMark;
    }
    sqlite3_result_text(AContext, text, length, SQLITE_TRANSIENT);
}

} // namespace

void InstallTaskFiguresFunction(void* ASQLiteHandle)
{
    auto* db = static_cast<sqlite3*>(ASQLiteHandle);
    const int result = sqlite3_create_function_v2(db, FunctionName, 5, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                                                  nullptr, nullptr, Step, Final, nullptr);
    if (result != SQLITE_OK)
        throw EDatabaseError(QStringLiteral("Nie można przygotować bazy SQLite do zestawienia projektów."),
                             QString::number(result), dbfOther, QString::fromUtf8(sqlite3_errmsg(db)));
}

TTaskFigureSums TaskFigureSums(const QVariant& AValue)
{
    const QString text = AValue.toString();
    const QList<QStringView> parts = QStringView(text).split(QLatin1Char(' '));
    if (parts.size() != FigureCount)
        throw EDatabaseError(QStringLiteral("Baza danych zwróciła nieczytelne sumy zadań projektu."),
                             QString(), dbfOther, text);
    TTaskFigureSums sums;
    Currency* fields[FigureCount] = {&sums.PlannedHours, &sums.ActualHours, &sums.PlannedCost,
                                     &sums.ActualCost};
    for (int i = 0; i < FigureCount; ++i) {
        if (parts[i] == QLatin1Char(OutOfRangeMark)) {
            sums.OutOfRange |= Figures[i];
            continue;
        }
        bool number = false;
        *fields[i] = Currency::FromRaw(parts[i].toLongLong(&number));
        if (!number)
            throw EDatabaseError(QStringLiteral("Baza danych zwróciła nieczytelne sumy zadań projektu."),
                                 QString(), dbfOther, text);
    }
    return sums;
}
