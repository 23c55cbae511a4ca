#ifndef TARVO_LOGGER_H
#define TARVO_LOGGER_H

/*
 * Logging of the library.
 *
 * The library writes no log output until the host chooses one. Every logger of the library
 * has one output at a time, the last one set up: the console, a file, a remote syslog
 * receiver or a callback of the host. An output may be chosen again at any time, also while
 * other threads log: a line being written finishes on the output it began with (a callback
 * being replaced may miss such a line), every later line goes to the new one. Each set-up
 * announces itself with one information line on the new output.
 *
 * Priorities: 1 fatal, 2 critical, 3 error, 4 warning, 5 notice, 6 information, 7 debug,
 * 8 trace. A line passes when the level of its logger is at least its priority; a priority
 * outside 1 to 8 logs nothing. The root level starts at 6. One kind of line asks for more: the
 * dumps of the KNXnet/IP frames sent and received ("KNXNet/IP tx: ...", "KNXNet/IP rx: ...")
 * are information lines written only when the level of their logger admits debug lines too
 * (7 or more).
 *
 * Lines have the form "2024-05-31 14:03:07.125 I [tarvo.vantic] text": local date and time
 * with milliseconds, the priority's letter, the logger's name, the text.
 *
 * None of these functions fails visibly: each returns normally whatever happens inside, and
 * none records an error. A null text, file name, address, name, format or callback makes the
 * call do nothing; the current output stays.
 */

#include "tarvo_export.h"

#include <stdint.h>

#if defined(__GNUC__) || defined(__clang__)
#define TARVO_PRINTF_FORMAT(format_index, first_argument) \
    __attribute__((format(printf, format_index, first_argument)))
#else
#define TARVO_PRINTF_FORMAT(format_index, first_argument)
#endif

TARVO_C_BEGIN

/**
 * The log callback: the priority of a line (1 to 8) and the formatted line, NUL-terminated
 * and valid only during the call.
 *
 * It runs on a thread of its own, "Log Callback", which tarvo_logger_set_callback starts: the
 * thread that logs only queues its line, and the callback gets the lines one at a time, in the
 * order they were logged, never with a lock of the library held. So it may call any function of
 * the library, as any host thread may, the logger functions among them (choosing another
 * output too). What is logged while it runs, by its own calls (tarvo_logger, or a library call
 * that logs or fails), does not come back to it; a set-up made there announces itself on its
 * new output all the same.
 *
 * Up to 4096 lines, with up to 4 MiB of text together, wait for the callback; a line logged
 * while they leave no room for it is dropped (a line of more than 4 MiB always is), and once
 * there is room again the callback gets one warning line with the number of lines dropped, in
 * their place.
 *
 * Replacing the callback: choosing another output (any set-up function, another callback too)
 * first lets the callback have every line queued for it, waiting 5 s at the most. Once the
 * set-up has returned, the old callback is handed no further line: the only call of it that may
 * still run is the one with the line it was handed before the wait ran out, which goes on (and
 * may be only just beginning as the set-up returns). The lines it had not been handed by then
 * are dropped, and one warning line on the new output gives their number. So what the old
 * callback uses may go once the set-up has returned and that last call, if there was one, has
 * returned. Called from
 * inside the callback, or from a callback of an access port, the set-up does not wait at all:
 * the lines still queued are dropped and counted in the same way, and a call of the old
 * callback that runs meanwhile (the one the set-up was made in, say) is its last. A new
 * callback gets its first line only once the last call of the callback before it has returned,
 * however long that takes: two log callbacks never run at the same time.
 *
 * At process exit (exit, or the return from main) the callback gets the lines still queued,
 * waiting for it 2 s at the most; after that it is called no more, but for a call that runs
 * then and is not waited for. Such a call may still call the logger functions; from then on
 * a set-up of a callback does nothing. This is the end of the process that set up the first
 * log output: in a child forked from it the callback's thread is not there, and the child's
 * end neither waits for it nor calls the callback (tarvo_ap.h says what such a child may do).
 */
typedef void (*tarvo_log_callback_t)(uint8_t priority, const char* text);

/**
 * Sets the level of the root logger. The library creates its named loggers on first use,
 * each with the root level of that moment; those that exist already keep their level. So a
 * level set before the library first logs applies to all of its loggers.
 */
TARVO_EXPORT void tarvo_logger_set_level(uint8_t level);

/** Log output to the console (standard error). */
TARVO_EXPORT void tarvo_logger_console(void);

/** Log output appended to "logfile_<process id>.txt" in the current working directory. */
TARVO_EXPORT void tarvo_logger_file(void);

/**
 * Log output appended to the named file; missing directories of its path are made. When the
 * file cannot be made or written, the output is set all the same and loses its lines.
 */
TARVO_EXPORT void tarvo_logger_file_ex(const char* file_name);

/**
 * Log output to a remote syslog receiver over UDP: address "host" or "host:port" (port 514
 * by default), name the application name in each message; facility user, RFC 5424 form.
 */
TARVO_EXPORT void tarvo_logger_syslog(const char* address, const char* name);

/** Log output to the host's callback, with each line and its priority (see tarvo_log_callback_t). */
TARVO_EXPORT void tarvo_logger_set_callback(tarvo_log_callback_t callback);

/** One line with the text on the logger "tarvo.vantic". */
TARVO_EXPORT void tarvo_logger(uint8_t priority, const char* text);

/**
 * One line on the logger "tarvo.vantic": the text, a line break unless the text is empty,
 * and a hexadecimal dump of the length octets at data, 16 octets a line (offset, octets,
 * printable characters). A null data pointer with a nonzero length logs nothing.
 */
TARVO_EXPORT void tarvo_logger_dump(uint8_t priority, const char* text, const uint8_t* data, uint32_t length);

/**
 * Formats the text as printf does and logs it like tarvo_logger; a text longer than 1023
 * characters is cut to its first 1023.
 */
TARVO_EXPORT void tarvo_logger_ex(uint8_t priority, const char* format, ...) TARVO_PRINTF_FORMAT(2, 3);

TARVO_C_END

#endif /* TARVO_LOGGER_H */
