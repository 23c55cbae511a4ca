#ifndef LOG_LINES_H
#define LOG_LINES_H

/*
 * What the log host programs look at: the lines a log callback received, and what the
 * library wrote to standard error meanwhile. Include after the system headers that need
 * _POSIX_C_SOURCE (dup and dup2 for the capture of standard error, nanosleep for the waits).
 *
 * The callback gets its lines on the library's delivery thread, after the call that logged
 * them has returned: log_lines_count and log_lines_last first wait until every line logged
 * before has come (log_lines_sync), while log_lines_keep is the output.
 */

#include "tarvo_logger.h"

#include "host_wait.h"

#include <stdatomic.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#define LOG_LINES_MAX 64
#define LOG_LINE_SIZE 4096

struct log_line
{
    uint8_t priority;
    char text[LOG_LINE_SIZE];
};

/* A line is written before the count that shows it. */
static struct log_line log_lines[LOG_LINES_MAX];
static atomic_int log_line_count;

/* The text of the line with which log_lines_sync follows the lines; the callback does not
   keep it. */
#define LOG_LINES_SYNC_TEXT "log_lines: every line before has come"
static atomic_int log_lines_synced;

/** A log callback that keeps each line (the first LOG_LINES_MAX of them). */
static inline void log_lines_keep(uint8_t priority, const char* text)
{
    const int count = atomic_load(&log_line_count);
    if (strstr(text, LOG_LINES_SYNC_TEXT) != NULL)
    {
        atomic_store(&log_lines_synced, 1);
        return;
    }
    if (count < LOG_LINES_MAX)
    {
        log_lines[count].priority = priority;
        snprintf(log_lines[count].text, LOG_LINE_SIZE, "%s", text);
    }
    atomic_store(&log_line_count, count + 1);
}

/** Logs a line of its own and waits, 5 s at the most, until log_lines_keep has it, and with it
    every line logged before; nonzero when it came. */
static inline int log_lines_sync(void)
{
    atomic_store(&log_lines_synced, 0);
    tarvo_logger(1, LOG_LINES_SYNC_TEXT);
    if (!host_wait_for(&log_lines_synced, 1, 5000))
    {
        fprintf(stderr, "log_lines: the lines logged before did not come within 5 s\n");
        return 0;
    }
    return 1;
}

/** How many lines the callback kept, once every line logged before has come. */
static inline int log_lines_count(void)
{
    log_lines_sync();
    return atomic_load(&log_line_count);
}

/** Forgets the lines kept, once every line logged before has come. */
static inline void log_lines_clear(void)
{
    log_lines_sync();
    atomic_store(&log_line_count, 0);
}

/** The last line kept, once every line logged before has come; "" when there is none. */
static inline const char* log_lines_last(void)
{
    const int count = log_lines_count();
    if (count == 0 || count > LOG_LINES_MAX)
        return "";
    return log_lines[count - 1].text;
}

/** The text of a line of the default pattern: what follows "[logger] ". */
static inline const char* log_line_message(const char* line)
{
    const char* end = strstr(line, "] ");
    return end != NULL ? end + 2 : "";
}

/** Nonzero when line begins with shape, where 'd' stands for any digit. */
static inline int log_line_has_shape(const char* line, const char* shape)
{
    for (; *shape != '\0'; ++shape, ++line)
    {
        if (*line == '\0')
            return 0;
        if (*shape == 'd' ? (*line < '0' || *line > '9') : *line != *shape)
            return 0;
    }
    return 1;
}

/** The beginning of every line of the default pattern: local date and time, milliseconds. */
#define LOG_LINE_DATE_SHAPE "dddd-dd-dd dd:dd:dd.ddd "

/* Standard error goes to a temporary file between begin and end. */
static FILE* log_stderr_file;
static int log_stderr_saved = -1;

static inline int log_stderr_begin(void)
{
    fflush(stderr);
    log_stderr_file = tmpfile();
    if (log_stderr_file == NULL)
        return 0;
    log_stderr_saved = dup(2);
    return log_stderr_saved >= 0 && dup2(fileno(log_stderr_file), 2) >= 0;
}

/** Ends the capture and copies what was written, cut to size - 1 characters. */
static inline void log_stderr_end(char* buffer, size_t size)
{
    size_t length = 0;
    fflush(stderr);
    if (log_stderr_saved >= 0)
    {
        dup2(log_stderr_saved, 2);
        close(log_stderr_saved);
        log_stderr_saved = -1;
    }
    if (log_stderr_file != NULL)
    {
        rewind(log_stderr_file);
        length = fread(buffer, 1, size - 1, log_stderr_file);
        fclose(log_stderr_file);
        log_stderr_file = NULL;
    }
    buffer[length] = '\0';
}

#endif /* LOG_LINES_H */
