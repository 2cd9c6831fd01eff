/* The benches' bare anchor: a process that links only SQLite, so that no cost of the program's
 * own process can hide in the figure the program is measured against.
 *   sqlite_anchor FILE
 * Reads one line of SQL at a time from stdin (one or more statements), runs it on its own
 * connection to FILE (made when missing; every row stepped) and answers one line: "<ms> <processor ms> <WAL frames>
 * <first column of the first row>", or "error <message>"; the WAL frames are the log's size after the last commit, as
 * SQLite tells it (-1 before the first). The connection keeps SQLite's defaults, full sync included. */
#define _POSIX_C_SOURCE 200809L
#include <sqlite3.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static double clockMs(clockid_t clock)
{
    struct timespec t;
    clock_gettime(clock, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

static long long walFrames = -1;

/* Told the log's size after each commit; it takes the place of SQLite's automatic checkpoint on
 * the connection, so it checkpoints as that does, once `every` frames or more are in the log. */
static int onWalCommit(void *every, sqlite3 *h, const char *db, int frames)
{
    walFrames = frames;
    if ((intptr_t)every > 0 && frames >= (intptr_t)every)
        sqlite3_wal_checkpoint(h, db);
    return SQLITE_OK;
}

static intptr_t autoCheckpoint(sqlite3 *h)
{
    sqlite3_stmt *st = NULL;
    intptr_t every = 0;
    if (sqlite3_prepare_v2(h, "pragma wal_autocheckpoint", -1, &st, NULL) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        every = sqlite3_column_int(st, 0);
    sqlite3_finalize(st);
    return every;
}

int main(int argc, char **argv)
{
    sqlite3 *h = NULL;
    if (argc != 2 || sqlite3_open_v2(argv[1], &h, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, NULL) != SQLITE_OK) {
        fprintf(stderr, "usage: sqlite_anchor FILE (%s)\n", h ? sqlite3_errmsg(h) : "cannot open");
        return 1;
    }
    sqlite3_busy_timeout(h, 10000);
    sqlite3_wal_hook(h, onWalCommit, (void *)autoCheckpoint(h));
    char *line = NULL;
    size_t cap = 0;
    while (getline(&line, &cap, stdin) > 0) {
        char first[64] = "";
        const char *sql = line, *tail = NULL;
        int failed = 0;
        const double start = clockMs(CLOCK_MONOTONIC), cpuStart = clockMs(CLOCK_PROCESS_CPUTIME_ID);
        while (!failed && *sql) {
            sqlite3_stmt *st = NULL;
            if (sqlite3_prepare_v2(h, sql, -1, &st, &tail) != SQLITE_OK) {
                failed = 1;
                break;
            }
            if (!st) /* only blanks or a comment left */
                break;
            int rc;
            while ((rc = sqlite3_step(st)) == SQLITE_ROW)
                if (!first[0] && sqlite3_column_count(st) > 0) {
                    const unsigned char *v = sqlite3_column_text(st, 0);
                    snprintf(first, sizeof first, "%s", v ? (const char *)v : "null");
                }
            failed = rc != SQLITE_DONE;
            sqlite3_finalize(st);
            sql = tail;
        }
        const double ms = clockMs(CLOCK_MONOTONIC) - start, cpu = clockMs(CLOCK_PROCESS_CPUTIME_ID) - cpuStart;
        if (failed)
            printf("error %s\n", sqlite3_errmsg(h));
        else
            printf("%.4f %.4f %lld %s\n", ms, cpu, walFrames, first[0] ? first : "-");
        fflush(stdout);
    }
    free(line);
    sqlite3_close(h);
    return 0;
}
