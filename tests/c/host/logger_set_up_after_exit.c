/* A log callback that still runs once the end of the process is over for the library, its wait
   for the callback and whatever the runtime destroys of the library at exit included, calls a
   logger set-up and logs: none of that reads an object that the end of the process let go (the
   AddressSanitizer tree sees it), and the process ends with its status.

   The order is made sure of: the child registers its exit handler first and only then loads the
   library (dlopen), so that everything the library arranges for the end of the process, and the
   runtime's destruction of its objects, runs before the handler. The handler lets the held
   callback go on and waits for its calls. POCO, which the library uses, is linked into this
   program, so it is loaded before the handler is registered and its own objects outlast the
   handler, as they do in a host that links the library. ctest hands the library's path in
   TARVO_LIBRARY. Each set-up runs in a child process of its own. */
#define _POSIX_C_SOURCE 200809L

#include "tarvo_logger.h"

#include "host_check.h"
#include "host_library.h"
#include "host_wait.h"

#include <dlfcn.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <unistd.h>

/* How long a child may take to end; the library waits 2 s at most for a callback at exit. */
#define CHILD_LIMIT_MS 30000
/* How long the handler waits for the callback's calls. */
#define LATE_CALLS_MS 10000

typedef struct logger_functions_t
{
    void (*log)(uint8_t priority, const char* text);
    void (*log_ex)(uint8_t priority, const char* format, ...);
    void (*set_level)(uint8_t level);
    void (*console)(void);
    void (*file)(void);
    void (*file_ex)(const char* file_name);
    void (*syslog)(const char* address, const char* name);
    void (*callback)(tarvo_log_callback_t callback);
} logger_functions_t;

static logger_functions_t functions;

static int find_logger_functions(void* library)
{
    return host_find_function(library, "tarvo_logger", &functions.log, sizeof functions.log) &&
           host_find_function(library, "tarvo_logger_ex", &functions.log_ex, sizeof functions.log_ex) &&
           host_find_function(library, "tarvo_logger_set_level", &functions.set_level, sizeof functions.set_level) &&
           host_find_function(library, "tarvo_logger_console", &functions.console, sizeof functions.console) &&
           host_find_function(library, "tarvo_logger_file", &functions.file, sizeof functions.file) &&
           host_find_function(library, "tarvo_logger_file_ex", &functions.file_ex, sizeof functions.file_ex) &&
           host_find_function(library, "tarvo_logger_syslog", &functions.syslog, sizeof functions.syslog) &&
           host_find_function(library, "tarvo_logger_set_callback", &functions.callback, sizeof functions.callback);
}

static void late_callback(uint8_t priority, const char* text)
{
    (void)priority;
    (void)text;
}

static void set_up_callback(void)
{
    functions.callback(late_callback);
}

static void set_up_console(void)
{
    functions.console();
}

/* Its file, logfile_<pid>.txt, is made in the working directory: the child works in /tmp. */
static void set_up_file(void)
{
    functions.file();
}

static void set_up_file_ex(void)
{
    functions.file_ex("/dev/null");
}

/* Nobody listens at the discard port; the lines are lost, the set-up is made all the same. */
static void set_up_syslog(void)
{
    functions.syslog("127.0.0.1:9", "logger_set_up_after_exit");
}

typedef struct set_up_t
{
    const char* what;
    void (*set_up)(void);
} set_up_t;

static const set_up_t set_ups[] = {
    {"tarvo_logger_set_callback", set_up_callback}, {"tarvo_logger_console", set_up_console},
    {"tarvo_logger_file", set_up_file},             {"tarvo_logger_file_ex", set_up_file_ex},
    {"tarvo_logger_syslog", set_up_syslog},
};

static const set_up_t* late_set_up;
static atomic_int held_entered;
static atomic_int released;
static atomic_int late_calls_done;

/* Holds the line "hold the end" until the exit handler releases it, then sets an output up
   and logs to it. */
static void hold_until_released(uint8_t priority, const char* text)
{
    (void)priority;
    if (strstr(text, "hold the end") == NULL)
        return;
    atomic_store(&held_entered, 1);
    host_wait_for(&released, 1, CHILD_LIMIT_MS);
    late_set_up->set_up();
    functions.set_level(7);
    functions.log(6, "after the end");
    functions.log_ex(6, "after the end %d", 1);
    atomic_store(&late_calls_done, 1);
}

static char log_file[64];

/* Registered before the library is loaded, so it runs after all that the library has for the
   end of the process. */
static void release_the_held_line(void)
{
    int done;
    atomic_store(&released, 1);
    done = host_wait_for(&late_calls_done, 1, LATE_CALLS_MS);
    unlink(log_file);
    _exit(done ? 0 : 3);
}

static int a_callback_sets_up_after_the_end(const set_up_t* row)
{
    const char* path = getenv("TARVO_LIBRARY");
    void* library;
    late_set_up = row;
    snprintf(log_file, sizeof log_file, "logfile_%ld.txt", (long)getpid());
    if (path == NULL || chdir("/tmp") != 0 || atexit(release_the_held_line) != 0)
        return 4;
    library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (library == NULL || !find_logger_functions(library))
    {
        fprintf(stderr, "dlopen: %s\n", library == NULL ? dlerror() : "a logger function is missing");
        return 5;
    }
    functions.callback(hold_until_released);
    functions.log(6, "hold the end");
    return host_wait_for(&held_entered, 1, 10000) ? 0 : 7;
}

int main(void)
{
    size_t i;
    for (i = 0; i < sizeof set_ups / sizeof set_ups[0]; ++i)
    {
        pid_t pid;
        fprintf(stderr, "set-up after the end: %s\n", set_ups[i].what);
        pid = fork();
        if (pid == 0)
            exit(a_callback_sets_up_after_the_end(&set_ups[i]));
        CHECK_INT(host_wait_child(pid, CHILD_LIMIT_MS), 0);
    }
    return host_check_result();
}
