#pragma once
// The program's schema: its modules in the order their steps run, and the record maps of its
// stores by table. The order is one fact, held here: projects refer to companies and users, so
// those come first; the program's start and the schema tests register the same list.

#include "foundation/uDbStore.h"

#include <QList>

class TDbMigrator;

// Registers the steps of every module of the program with AMigrator, in their order.
void RegisterOrvelaSchema(TDbMigrator& AMigrator);

// The columns every record map of the program's stores names, by table, with the columns each
// store writes apart from its records: every one of them is a column of its table, and every
// column of a mapped table is one of them.
QList<TDbMappedTable> OrvelaMappedTables();
