/* A root level set before the library first logs applies to the loggers made afterwards. */
#define _POSIX_C_SOURCE 200809L

#include "tarvo_logger.h"

#include "host_check.h"
#include "log_lines.h"

int main(void)
{
    tarvo_logger_set_level(7);
    tarvo_logger_set_callback(log_lines_keep);
    log_lines_clear();

    tarvo_logger(7, "debug");
    CHECK_INT(log_lines_count(), 1);
    CHECK_INT(log_lines[0].priority, 7);
    CHECK_STR(log_line_message(log_lines_last()), "debug");

    tarvo_logger(8, "trace");
    CHECK_INT(log_lines_count(), 1);

    /* Lowering the root level later leaves the logger in use at 7 as well. */
    tarvo_logger_set_level(3);
    tarvo_logger(7, "debug again");
    CHECK_INT(log_lines_count(), 2);
    return host_check_result();
}
