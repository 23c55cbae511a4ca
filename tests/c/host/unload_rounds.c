/* A host that loads the library at run time (dlopen), sets a log output, logs a line and
   unloads it (dlclose), three rounds for each kind of output, and then ends as a host's main
   does. The library stays loaded once it has been opened (it is linked with "-z nodelete"), so
   the second and third rounds open the same library, with its state and threads, and nothing
   of it runs in unmapped code: not the "Log Callback" thread, not the loggers at exit, not the
   next round's set-up. Each kind runs in a child process; this program watches it, checks that
   it ends within CHILD_LIMIT_MS with status 0 (a crash, at exit too, fails the case) and
   links nothing of the library: ctest hands it the library's path in TARVO_LIBRARY. */
#define _POSIX_C_SOURCE 200809L

#include "tarvo_logger.h"

#include "host_check.h"
#include "host_library.h"
#include "host_wait.h"

#include <arpa/inet.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#define ROUNDS 3
#define CHILD_LIMIT_MS 30000
#define LINE_WAIT_MS 5000

typedef struct logger_functions_t
{
    void (*log)(uint8_t priority, const char* text);
    void (*console)(void);
    void (*file)(const char* file_name);
    void (*syslog)(const char* address, const char* name);
    void (*callback)(tarvo_log_callback_t callback);
} logger_functions_t;

static int find_logger_functions(void* library, logger_functions_t* functions)
{
    return host_find_function(library, "tarvo_logger", &functions->log, sizeof functions->log) &&
           host_find_function(library, "tarvo_logger_console", &functions->console, sizeof functions->console) &&
           host_find_function(library, "tarvo_logger_file_ex", &functions->file, sizeof functions->file) &&
           host_find_function(library, "tarvo_logger_syslog", &functions->syslog, sizeof functions->syslog) &&
           host_find_function(library, "tarvo_logger_set_callback", &functions->callback, sizeof functions->callback);
}

/* One kind of output: set it up in a round, and whether the round's line reached it. */
typedef struct output_kind_t
{
    const char* what;
    void (*set_up)(const logger_functions_t* functions);
    int (*line_came)(int round);
} output_kind_t;

static void console_set_up(const logger_functions_t* functions)
{
    functions->console();
}

static int nothing_to_read(int round)
{
    (void)round;
    return 1;
}

static char file_name[64];

static void file_set_up(const logger_functions_t* functions)
{
    functions->file(file_name);
}

static int file_has_line(int round)
{
    char expected[32];
    char line[512];
    int found = 0;
    FILE* file = fopen(file_name, "r");
    snprintf(expected, sizeof expected, "unload round %d", round);
    while (file != NULL && !found && fgets(line, sizeof line, file) != NULL)
        found = strstr(line, expected) != NULL;
    if (file != NULL)
        fclose(file);
    return found;
}

static atomic_int callback_rounds;

static void count_round(uint8_t priority, const char* text)
{
    (void)priority;
    if (strstr(text, "unload round ") != NULL)
        atomic_fetch_add(&callback_rounds, 1);
}

static void callback_set_up(const logger_functions_t* functions)
{
    functions->callback(count_round);
}

static int callback_had_line(int round)
{
    return host_wait_for(&callback_rounds, round, LINE_WAIT_MS);
}

static int syslog_socket = -1;

static void syslog_set_up(const logger_functions_t* functions)
{
    struct sockaddr_in address;
    socklen_t length = sizeof address;
    char receiver[32];
    if (syslog_socket < 0)
    {
        memset(&address, 0, sizeof address);
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        syslog_socket = socket(AF_INET, SOCK_DGRAM, 0);
        if (syslog_socket < 0 || bind(syslog_socket, (struct sockaddr*)&address, sizeof address) != 0 ||
            getsockname(syslog_socket, (struct sockaddr*)&address, &length) != 0)
            return;
    }
    else if (getsockname(syslog_socket, (struct sockaddr*)&address, &length) != 0)
        return;
    snprintf(receiver, sizeof receiver, "127.0.0.1:%u", (unsigned int)ntohs(address.sin_port));
    functions->syslog(receiver, "unload_rounds");
}

static int syslog_had_line(int round)
{
    char expected[32];
    char message[1024];
    int datagrams;
    snprintf(expected, sizeof expected, "unload round %d", round);
    for (datagrams = 0; datagrams < 100; ++datagrams)
    {
        struct pollfd readable = {syslog_socket, POLLIN, 0};
        ssize_t got;
        if (syslog_socket < 0 || poll(&readable, 1, LINE_WAIT_MS) != 1)
            return 0;
        got = recv(syslog_socket, message, sizeof message - 1, 0);
        if (got <= 0)
            return 0;
        message[got] = '\0';
        if (strstr(message, expected) != NULL)
            return 1;
    }
    return 0;
}

static const output_kind_t kinds[] = {
    {"console", console_set_up, nothing_to_read},
    {"file", file_set_up, file_has_line},
    {"callback", callback_set_up, callback_had_line},
    {"syslog", syslog_set_up, syslog_had_line},
};

/* The child's rounds; its exit status is that of its checks, reached by returning from main. */
static int unload_rounds(const output_kind_t* kind)
{
    const char* path = getenv("TARVO_LIBRARY");
    int round;
    if (!CHECK(path != NULL))
        return 1;
    for (round = 1; round <= ROUNDS; ++round)
    {
        logger_functions_t functions;
        char text[32];
        void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
        if (!CHECK(library != NULL) || !CHECK(find_logger_functions(library, &functions)))
        {
            fprintf(stderr, "dlopen: %s\n", dlerror());
            return host_check_result();
        }
        kind->set_up(&functions);
        snprintf(text, sizeof text, "unload round %d", round);
        functions.log(6, text);
        CHECK(kind->line_came(round));
        CHECK_INT(dlclose(library), 0);
        /* Unloaded by the host, yet still there. */
        library = dlopen(path, RTLD_NOW | RTLD_NOLOAD);
        CHECK(library != NULL);
        if (library != NULL)
            dlclose(library);
    }
    return host_check_result();
}

/* The child's exit status; -1 when it died of a signal or did not end within CHILD_LIMIT_MS. */
static int run_child(const output_kind_t* kind)
{
    const pid_t pid = fork();
    if (pid == 0)
        exit(unload_rounds(kind));
    return host_wait_child(pid, CHILD_LIMIT_MS);
}

int main(void)
{
    size_t i;
    snprintf(file_name, sizeof file_name, "/tmp/tarvo-unload-rounds-%ld.log", (long)getpid());
    for (i = 0; i < sizeof kinds / sizeof kinds[0]; ++i)
    {
        fprintf(stderr, "output: %s\n", kinds[i].what);
        CHECK_INT(run_child(&kinds[i]), 0);
    }
    unlink(file_name);
    return host_check_result();
}
