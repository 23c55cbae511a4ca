/* Four threads log while the main thread changes the output between the console, the
   callback and a file 500 times. */
#define _POSIX_C_SOURCE 200809L

#include "tarvo_logger.h"

#include "host_check.h"

#include <fcntl.h>
#include <pthread.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#define WRITERS 4
#define SWITCHES 500
/* Each writer stops at this count at the latest, or when the switching has ended. */
#define MAX_RECORDS 200000

static atomic_int switching_done;
static atomic_long callback_lines;
static atomic_long bad_lines;
static atomic_long records_written;

/* Waits, for 5 s at the most, until the writers together have logged count records. */
static int wait_for_records(long count)
{
    const struct timespec pause = {0, 1000000};
    int round;
    for (round = 0; round < 5000 && atomic_load(&records_written) < count; ++round)
        nanosleep(&pause, NULL);
    return atomic_load(&records_written) >= count;
}

static void count_line(uint8_t priority, const char* text)
{
    if (priority < 1 || priority > 8 || text == NULL || strstr(text, "[") == NULL)
        atomic_fetch_add(&bad_lines, 1);
    atomic_fetch_add(&callback_lines, 1);
}

static void* write_records(void* argument)
{
    static const uint8_t octets[20] = {0};
    const int writer = *(const int*)argument;
    long count;
    for (count = 0; count < MAX_RECORDS && !atomic_load(&switching_done); ++count)
    {
        switch (count % 3)
        {
        case 0:
            tarvo_logger(6, "a record");
            break;
        case 1:
            tarvo_logger_ex(4, "writer %d record %ld", writer, count);
            break;
        default:
            tarvo_logger_dump(3, "octets", octets, sizeof octets);
            break;
        }
        atomic_fetch_add(&records_written, 1);
    }
    return NULL;
}

static int file_has_lines(const char* path)
{
    char start[64] = {0};
    FILE* in = fopen(path, "r");
    size_t length = 0;
    if (in != NULL)
    {
        length = fread(start, 1, sizeof start - 1, in);
        fclose(in);
    }
    return length > 0 && strchr(start, '\n') != NULL;
}

int main(void)
{
    pthread_t writers[WRITERS];
    int numbers[WRITERS];
    char directory[256];
    char file[300];
    char console[300];
    const char* temp = getenv("TMPDIR");
    int console_fd;
    int saved_stderr;
    long before;
    int i;
    int started = 0;

    snprintf(directory, sizeof directory, "%s/tarvo-log-XXXXXX", temp != NULL && *temp != '\0' ? temp : "/tmp");
    if (!CHECK(mkdtemp(directory) != NULL))
        return host_check_result();
    snprintf(file, sizeof file, "%s/switching.log", directory);
    snprintf(console, sizeof console, "%s/console.txt", directory);

    /* Standard error, the console lines among it, goes to a file that stays when this
       program does not end normally: a sanitizer's report is there then. */
    printf("standard error goes to %s\n", console);
    fflush(stdout);
    console_fd = open(console, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    saved_stderr = dup(2);
    if (!CHECK(console_fd >= 0 && saved_stderr >= 0 && dup2(console_fd, 2) >= 0))
        return host_check_result();

    tarvo_logger_console();
    for (i = 0; i < WRITERS; ++i)
    {
        numbers[i] = i;
        if (CHECK_INT(pthread_create(&writers[i], NULL, write_records, &numbers[i]), 0))
            ++started;
    }
    /* The switching begins while every writer is at work. */
    CHECK(wait_for_records(1000));
    for (i = 0; i < SWITCHES; ++i)
    {
        switch (i % 3)
        {
        case 0:
            tarvo_logger_set_callback(count_line);
            break;
        case 1:
            tarvo_logger_file_ex(file);
            break;
        default:
            tarvo_logger_console();
            break;
        }
    }
    atomic_store(&switching_done, 1);
    for (i = 0; i < started; ++i)
        pthread_join(writers[i], NULL);

    CHECK(atomic_load(&callback_lines) > 0);
    CHECK_INT(atomic_load(&bad_lines), 0);

    /* Once the console is the output again, the callback gets nothing more. */
    tarvo_logger_console();
    before = atomic_load(&callback_lines);
    tarvo_logger(6, "after the threads");
    CHECK_INT(atomic_load(&callback_lines), before);

    dup2(saved_stderr, 2);
    close(saved_stderr);
    close(console_fd);
    CHECK(file_has_lines(file));
    CHECK(file_has_lines(console));
    remove(file);
    remove(console);
    CHECK_INT(rmdir(directory), 0);
    return host_check_result();
}
