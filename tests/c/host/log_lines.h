#ifndef LOG_LINES_H
#define LOG_LINES_H

/*
 * What the log host programs look at: the lines a log callback received, and what the
 * library wrote to standard error meanwhile. Include after the system headers that need
 * _POSIX_C_SOURCE (dup and dup2 for the capture of standard error).
 */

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

static struct log_line log_lines[LOG_LINES_MAX];
static int log_line_count;

/** A log callback that keeps each line (the first LOG_LINES_MAX of them). */
static inline void log_lines_keep(uint8_t priority, const char* text)
{
    if (log_line_count < LOG_LINES_MAX)
    {
        log_lines[log_line_count].priority = priority;
        snprintf(log_lines[log_line_count].text, LOG_LINE_SIZE, "%s", text);
    }
    ++log_line_count;
}

static inline void log_lines_clear(void)
{
    log_line_count = 0;
}

/** The last line kept, or "" when there is none. */
static inline const char* log_lines_last(void)
{
    if (log_line_count == 0 || log_line_count > LOG_LINES_MAX)
        return "";
    return log_lines[log_line_count - 1].text;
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
