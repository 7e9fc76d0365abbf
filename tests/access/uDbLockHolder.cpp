// A second program that holds a SQLite database file locked, for the tests of what the program does
// while another program writes to its database (tst_uUserSessionLock).
//
//     access_db_lock_holder <database file>
//
// It takes the file's write lock with BEGIN EXCLUSIVE (no reader of a file in rollback-journal mode
// gets past it), prints "held", keeps the lock until its standard input ends, then rolls back and
// exits. It prints "error <message>" and exits with 1 when it cannot take the lock.

#include <cstdio>
#include <sqlite3.h>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <database file>\n", argv[0]);
        return 2;
    }
    sqlite3* database = nullptr;
    if (sqlite3_open_v2(argv[1], &database, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK ||
        sqlite3_exec(database, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) != SQLITE_OK) {
        std::printf("error %s\n", database ? sqlite3_errmsg(database) : "out of memory");
        sqlite3_close(database);
        return 1;
    }
    std::printf("held\n");
    std::fflush(stdout);
    char line[256];
    while (std::fgets(line, sizeof line, stdin)) {
    }
    sqlite3_exec(database, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(database);
    return 0;
}
