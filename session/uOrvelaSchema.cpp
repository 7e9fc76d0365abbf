/*
 * Joins the schema parts of the separate modules: one function hands the same migrator to each
 * module in turn, the other concatenates their table maps into one list.
 */
#include "uOrvelaSchema.h"

#include "access/uCompanyRepository.h"
#include "access/uUserRepository.h"
#include "access/uUserSchema.h"
#include "access/uUserSessionLock.h"
#include "foundation/uDbMigrator.h"
#include "foundation/uProgramParameters.h"
#include "projects/uProjectBillingStore.h"
#include "projects/uProjectBoardStore.h"
#include "projects/uProjectSchema.h"
#include "projects/uProjectTaskStore.h"
#include "servicedata/uAppFaqRepository.h"
#include "servicedata/uAppMessageRepository.h"
#include "servicedata/uAppQuestionRepository.h"

// A new module whose tables refer to another module's tables must be registered below it.
void RegisterOrvelaSchema(TDbMigrator& AMigrator)
{
    RegisterLogSchema(AMigrator);
    RegisterUserSchemaSteps(AMigrator);
    RegisterCompanySchema(AMigrator);
    RegisterUserSessionSchema(AMigrator);
    RegisterProgramParametersSchema(AMigrator);
    RegisterProjectSchema(AMigrator);
    RegisterMessageSchema(AMigrator);
    RegisterFaqSchema(AMigrator);
    RegisterQuestionSchema(AMigrator);
}

QList<TDbMappedTable> OrvelaMappedTables()
{
    // The log, user session and program parameter modules registered above add no maps here.
    return UserMappedTables() + CompanyMappedTables() + BoardMappedTables() + TaskMappedTables() +
           BillingMappedTables() + MessageMappedTables() + FaqMappedTables() + QuestionMappedTables();
}
