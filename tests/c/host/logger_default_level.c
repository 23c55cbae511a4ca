/* The logger functions with the root level the library starts with, in a process where no
   output was chosen before. */
#define _POSIX_C_SOURCE 200809L

#include "tarvo_logger.h"

#include "host_check.h"
#include "log_lines.h"

/* Has to run first: the cases after it leave a callback set up, and an empty stderr proves
   something only while no output is chosen. */
static void nothing_is_written_before_an_output_is_chosen(void)
{
    char written[256];
    CHECK(log_stderr_begin());
    tarvo_logger(3, "no output yet");
    tarvo_logger_ex(3, "no output %s", "yet");
    /* Null arguments choose no output either. */
    tarvo_logger_file_ex(NULL);
    tarvo_logger_syslog(NULL, "tarvo-host");
    tarvo_logger_syslog("127.0.0.1", NULL);
    tarvo_logger_set_callback(NULL);
    tarvo_logger(3, "still no output");
    log_stderr_end(written, sizeof written);
    CHECK_STR(written, "");
}

static void information_passes_and_debug_does_not(void)
{
    tarvo_logger_set_callback(log_lines_keep);
    /* The one line is the announcement that the set-up itself logs at priority 6. The priority 3
       lines logged before it were not kept for the callback, or the count would be higher. */
    CHECK_INT(log_lines_count(), 1);
    CHECK_INT(log_lines[0].priority, 6);
    CHECK_STR(log_line_message(log_lines_last()), "Callback Logger Started");

    log_lines_clear();
    tarvo_logger(7, "debug");
    CHECK_INT(log_lines_count(), 0);
    tarvo_logger(6, "information");
    CHECK_INT(log_lines_count(), 1);
    CHECK_STR(log_line_message(log_lines_last()), "information");
}

/* Uses the logger and callback left by the case before. Level 8 would admit priorities 7 and 8 if
   it reached that logger; the warning shows that its output still works. */
static void raising_the_root_level_leaves_the_logger_in_use(void)
{
    tarvo_logger_set_level(8);
    log_lines_clear();
    tarvo_logger(7, "debug");
    tarvo_logger(8, "trace");
    tarvo_logger_ex(7, "debug %d", 1);
    CHECK_INT(log_lines_count(), 0);
    tarvo_logger(4, "warning");
    CHECK_INT(log_lines_count(), 1);
}

int main(void)
{
    nothing_is_written_before_an_output_is_chosen();
    information_passes_and_debug_does_not();
    raising_the_root_level_leaves_the_logger_in_use();
    return host_check_result();
}
