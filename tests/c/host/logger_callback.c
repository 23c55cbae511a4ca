/* The host's log callback: what it receives from the logger functions, and when it is no
   longer called. The lines come on the library's delivery thread: the checks wait for them
   (log_lines.h) or choose another output, which first delivers what was queued. */
#define _POSIX_C_SOURCE 200809L

#include "tarvo_logger.h"

#include "host_check.h"
#include "log_lines.h"

#include <stdatomic.h>
#include <stddef.h>

static void lines_of_every_priority(void)
{
    static const struct
    {
        uint8_t priority;
        const char* letter;
    } rows[] = {{1, "F"}, {2, "C"}, {3, "E"}, {4, "W"}, {5, "N"}, {6, "I"}, {7, "D"}, {8, "T"}};
    char expected[64];
    size_t i;
    for (i = 0; i < sizeof rows / sizeof rows[0]; ++i)
    {
        log_lines_clear();
        tarvo_logger(rows[i].priority, "the text");
        CHECK_INT(log_lines_count(), 1);
        CHECK_INT(log_lines[0].priority, rows[i].priority);
        CHECK(log_line_has_shape(log_lines[0].text, LOG_LINE_DATE_SHAPE));
        snprintf(expected, sizeof expected, "%s [tarvo.vantic] the text", rows[i].letter);
        if (!CHECK_STR(log_lines[0].text + strlen(LOG_LINE_DATE_SHAPE), expected))
            fprintf(stderr, "  line '%s'\n", log_lines[0].text);
    }
}

static void what_logs_nothing(void)
{
    log_lines_clear();
    tarvo_logger(0, "priority 0");
    tarvo_logger(9, "priority 9");
    tarvo_logger(255, "priority 255");
    tarvo_logger(6, NULL);
    tarvo_logger_ex(6, NULL);
    tarvo_logger_ex(9, "%s", "priority 9");
    tarvo_logger_dump(6, NULL, (const uint8_t*)"ab", 2);
    tarvo_logger_dump(6, "no data", NULL, 4);
    tarvo_logger_dump(0, "priority 0", (const uint8_t*)"ab", 2);
    CHECK_INT(log_lines_count(), 0);
}

static void formatted_texts(void)
{
    static char long_text[2001];
    const char* message;
    size_t i;

    log_lines_clear();
    tarvo_logger_ex(6, "%d %s", 5, "a");
    CHECK_INT(log_lines_count(), 1);
    CHECK_INT(log_lines[0].priority, 6);
    CHECK_STR(log_line_message(log_lines_last()), "5 a");

    memset(long_text, 'x', sizeof long_text - 1);
    long_text[sizeof long_text - 1] = '\0';
    long_text[0] = '<';
    tarvo_logger_ex(6, "%s", long_text);
    message = log_line_message(log_lines_last());
    CHECK_INT(strlen(message), 1023);
    CHECK(strncmp(message, long_text, 1023) == 0);

    /* Exactly 1023 characters fit whole. */
    long_text[1023] = '\0';
    tarvo_logger_ex(6, "%s", long_text);
    CHECK_STR(log_line_message(log_lines_last()), long_text);

    /* A format without conversions is the text itself; "%%" is one percent sign. */
    tarvo_logger_ex(6, "100%%");
    CHECK_STR(log_line_message(log_lines_last()), "100%");
    for (i = 0; i < (size_t)log_line_count; ++i)
        CHECK_INT(log_lines[i].priority, 6);
}

static void dumps(void)
{
    static const uint8_t data[20] = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9',
                                     'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 0x00, 0xFF};
    log_lines_clear();
    tarvo_logger_dump(6, "twenty octets", data, sizeof data);
    CHECK_INT(log_lines_count(), 1);
    CHECK_STR(log_line_message(log_lines_last()),
              "twenty octets\n"
              "0000  30 31 32 33 34 35 36 37  38 39 61 62 63 64 65 66  0123456789abcdef\n"
              "0010  67 68 00 FF                                       gh..");

    /* No octets: the text and its line break. */
    tarvo_logger_dump(6, "nothing to dump", NULL, 0);
    CHECK_STR(log_line_message(log_lines_last()), "nothing to dump\n");
}

static void a_null_callback_keeps_the_output(void)
{
    log_lines_clear();
    tarvo_logger_set_callback(NULL);
    tarvo_logger(6, "still here");
    CHECK_INT(log_lines_count(), 1);
    CHECK_STR(log_line_message(log_lines_last()), "still here");
}

static atomic_int outer_calls;
static atomic_int inner_calls;

/* Waits, 5 s at the most, until the callbacks below were called count times from outside. */
static int outer_calls_reach(int count)
{
    return host_wait_for(&outer_calls, count, 5000) && atomic_load(&outer_calls) == count;
}

static void logging_callback(uint8_t priority, const char* text)
{
    (void)priority;
    if (strstr(text, "from inside") != NULL)
        ++inner_calls;
    else
        ++outer_calls;
    tarvo_logger(3, "from inside");
    tarvo_logger_ex(3, "%s", "from inside");
    tarvo_logger_dump(3, "from inside", (const uint8_t*)"ab", 2);
}

static void a_callback_that_logs(void)
{
    tarvo_logger_set_callback(logging_callback);
    CHECK(outer_calls_reach(1)); /* the announcement */
    tarvo_logger(6, "from outside");
    CHECK(outer_calls_reach(2));
    /* What the first call logged would have come before the second line. */
    CHECK_INT(inner_calls, 0);
}

/* Chooses the next output from inside, on its first line (and counts it once chosen). */
static void output_changing_callback(uint8_t priority, const char* text)
{
    (void)priority;
    (void)text;
    tarvo_logger_set_callback(log_lines_keep);
    ++outer_calls;
}

static void a_callback_that_chooses_another_output(void)
{
    atomic_store(&outer_calls, 0);
    tarvo_logger_set_callback(output_changing_callback);
    /* The set-up inside the callback returns: the callback does not wait for itself. */
    CHECK(outer_calls_reach(1));
    log_lines_clear();
    tarvo_logger(6, "to the next output");
    CHECK_INT(log_lines_count(), 1);
    CHECK_INT(outer_calls, 1);
    CHECK_STR(log_line_message(log_lines_last()), "to the next output");
}

static void the_console_replaces_the_callback(void)
{
    char written[1024];
    tarvo_logger_set_callback(log_lines_keep);
    log_lines_clear();
    CHECK(log_stderr_begin());
    tarvo_logger_console();
    tarvo_logger(6, "to the console");
    log_stderr_end(written, sizeof written);
    /* The console's set-up delivered what was queued for the callback before it returned. */
    CHECK_INT(log_line_count, 0);
    CHECK(strstr(written, "I [] Console Logger Started\n") != NULL);
    CHECK(strstr(written, "I [tarvo.vantic] to the console\n") != NULL);
    CHECK(log_line_has_shape(written, LOG_LINE_DATE_SHAPE));
}

int main(void)
{
    tarvo_logger_set_level(8);
    tarvo_logger_set_callback(log_lines_keep);
    lines_of_every_priority();
    what_logs_nothing();
    formatted_texts();
    dumps();
    a_null_callback_keeps_the_output();
    a_callback_that_logs();
    a_callback_that_chooses_another_output();
    the_console_replaces_the_callback();
    return host_check_result();
}
