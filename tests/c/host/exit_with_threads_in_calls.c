/* A process that ends while its other threads are inside calls of the library. Each worker
   thread calls one family of functions round after round: an access port opened and closed
   over a tunnel, the datapoint types, the KNX QR text, the error texts, the logger, a property
   read of a service port and a read of the module configuration, against two knxnetip-sim
   servers (one for the opens and closes, one for the two reads, each over a tunnel of its
   own). Once every worker has gone through its rounds for a while, the process ends in one of
   three ways: main returns, main calls exit(0), or a thread of the host calls exit(0) once the
   handler of a SIGUSR1 (sent by this program) has set its flag. The end finds the workers
   inside their calls, and whatever they read then must still be there.

   Each case is a child process (this program again, with "--child"), so that its main is a
   host's main; the watching side uses no library function itself. The child must end within
   EXIT_BOUND_MS of its end's start, with status 0, and its error output must hold no
   sanitizer's report: a report (also one that the end cut short), a crash or a hang (it is
   killed at CHILD_LIMIT_MS) fails the case.

   scripts/build.sh also runs this program against the release library. Under ThreadSanitizer
   the cases with a log output are left out (host_left_out_under_thread_sanitizer says why). */
#define _POSIX_C_SOURCE 200809L

#include "tarvo_ap.h"
#include "tarvo_dpt.h"
#include "tarvo_error.h"
#include "tarvo_logger.h"
#include "tarvo_mc.h"
#include "tarvo_sp.h"

#include "host_check.h"
#include "host_wait.h"
#include "knxnetip_sim.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

/* What the end of the process may take: well below any of the protocol's time-outs. */
#define EXIT_BOUND_MS 2000
/* How long a child may take to set up and end before it is killed. */
#define CHILD_LIMIT_MS 60000
/* How long a worker has to go through its first rounds. */
#define FIRST_ROUNDS_MS 20000
/* The rounds each worker has been through before the end may begin. */
#define FIRST_ROUNDS 2
/* How long the workers go on once all of them are through their first rounds. */
#define WAIT_BEFORE_END_MS 200
/* How long the end waits last of all, for a sanitizer report on another thread. */
#define REPORT_GRACE_MS 300
/* A worker's rounds are bounded in number and by CHILD_LIMIT_MS. */
#define ROUND_LIMIT 1000000000

/* The child's failures before it ends, as its exit status. */
enum
{
    SET_UP_FAILED = 10,
    NOT_WORKING,  /* a worker's first round failed */
    NOT_INSIDE,   /* a worker did not go through its first rounds in time */
    ENDED_EARLY,  /* a worker stopped before the end */
    NOT_ENDED     /* the end from the signal did not come */
};

typedef enum way_t
{
    END_BY_RETURN,     /* main returns */
    END_BY_EXIT,       /* main calls exit(0) */
    END_FROM_SIGNAL    /* a host thread calls exit(0) on the flag that the SIGUSR1 handler sets */
} way_t;

typedef struct end_case_t
{
    const char* what;
    way_t way;
    int debug_to_file; /* debug lines to a file; no log output otherwise */
} end_case_t;

static const end_case_t cases[] = {
    {"return from main, no log output", END_BY_RETURN, 0},
    {"return from main, debug lines to a file", END_BY_RETURN, 1},
    {"exit(0), no log output", END_BY_EXIT, 0},
    {"exit(0), debug lines to a file", END_BY_EXIT, 1},
    {"exit(0) on a thread, from a SIGUSR1 flag, no log output", END_FROM_SIGNAL, 0},
    {"exit(0) on a thread, from a SIGUSR1 flag, debug lines to a file", END_FROM_SIGNAL, 1},
};

/* ---- The child ---- */

/* The server that the opens and closes go to, and the one that the reads go to: each read has
   a tunnel of its own there, which takes the server's two tunnel slots (the module read's
   transport connection and another service port's read on the same tunnel, of the same
   individual address, get in each other's way: "Transport Layer Error: Rejected"). */
static char opening_address[32];
static char reading_address[32];

typedef struct worker_t worker_t;
struct worker_t
{
    const char* what;
    /* Once, on the main thread before the workers start; 0 on success. NULL for nothing. */
    int (*set_up)(worker_t* self);
    /* One round of calls; 0 when they succeeded. */
    int32_t (*round)(worker_t* self, int number);
    int32_t ap;
    int32_t sp;
    atomic_int rounds;
    atomic_int first_code;
    atomic_int stopped;
};

static int own_port(worker_t* self)
{
    self->ap = tarvo_ap_create();
    return self->ap > 0 ? 0 : -1;
}

static int32_t open_and_close(worker_t* self, int number)
{
    const int32_t opened = tarvo_ap_open_ip(self->ap, opening_address);
    const int32_t closed = tarvo_ap_close(self->ap);
    (void)number;
    return opened != TARVO_OK ? opened : closed;
}

static int32_t datapoint_types(worker_t* self, int number)
{
    static const char* const ids[] = {"DPST-9-1", "DPST-1-1", "DPT-5", "DPST-16-0", "DPST-14-68", "DPST-19-1"};
    dpt_descriptor_t descriptor;
    uint8_t data[16];
    uint32_t length = sizeof data;
    float value = 0;
    char text[16];
    int32_t code = tarvo_dpt_get_dpt_descriptor(ids[(size_t)number % (sizeof ids / sizeof ids[0])], &descriptor);
    (void)self;
    if (code == TARVO_OK)
        code = tarvo_dpt_encode_dpt9(data, &length, 21.5f);
    if (code == TARVO_OK)
        code = tarvo_dpt_decode_dpt9(data, length / 8, &value); /* the length came in bits */
    length = sizeof data;
    if (code == TARVO_OK)
        code = tarvo_dpt_encode_dpt16(data, &length, "at the end");
    if (code == TARVO_OK)
        code = tarvo_dpt_decode_dpt16(data, length / 8, text);
    return code;
}

static int32_t qr_text(worker_t* self, int number)
{
    static const uint8_t serial_number[MC_SERIAL_NUMBER_LENGTH] = {0x00, 0xC5, 0x0A, 0x03, 0x12, 0x34};
    uint8_t fdsk[MC_FDSK_LENGTH];
    uint8_t serial_back[MC_SERIAL_NUMBER_LENGTH];
    uint8_t fdsk_back[MC_FDSK_LENGTH];
    char human[42];
    char art[2048];
    uint32_t length = sizeof art;
    int32_t code;
    size_t i;
    (void)self;
    for (i = 0; i < sizeof fdsk; ++i)
        fdsk[i] = (uint8_t)(number + (int)i * 17);
    code = mc_build_knx_qr_string_human(serial_number, fdsk, human);
    if (code == TARVO_OK)
        code = mc_extract_knx_qr_string_human(human, serial_back, fdsk_back);
    if (code == TARVO_OK)
        code = mc_encode_ascii_string(human, art, &length);
    return code;
}

static int32_t error_texts(worker_t* self, int number)
{
    static const int32_t codes[] = {TARVO_ERROR_UNKNOWN, TARVO_ERROR_TIMEOUT, TARVO_ERROR_NULL_POINTER,
                                    TARVO_ERROR_UNKNOWN_ACCESS_PORT, 4106, 8195, 0x7FFF};
    char text[256];
    (void)self;
    tarvo_get_error_message(codes[(size_t)number % (sizeof codes / sizeof codes[0])], text, sizeof text);
    return TARVO_OK;
}

static int32_t logger_lines(worker_t* self, int number)
{
    static const uint8_t octets[12] = {0x29, 0x00, 0xBC, 0xE0, 0x11, 0x0A};
    (void)self;
    tarvo_logger_ex(7, "a worker's round %d", number);
    tarvo_logger_dump(7, "a worker's octets", octets, sizeof octets);
    return TARVO_OK;
}

/* A tunnel of its own to the reading server, and a service port on it. */
static int reading_service_port(worker_t* self)
{
    self->ap = tarvo_ap_create();
    if (self->ap < 1 || tarvo_ap_open_ip(self->ap, reading_address) != TARVO_OK)
        return -1;
    self->sp = tarvo_sp_create(self->ap);
    return self->sp > 0 ? 0 : -1;
}

static int32_t property_read(worker_t* self, int number)
{
    uint8_t data[8];
    uint32_t length = sizeof data;
    (void)number;
    return tarvo_sp_prop_value_read(self->sp, KNXNETIP_SIM_DEVICE_ADDRESS, 0, 11, 1, 1, data, &length);
}

static int module_configuration(worker_t* self)
{
    if (reading_service_port(self) != 0)
        return -1;
    return mc_set_sp(self->sp) == TARVO_OK && mc_set_ind_addr(KNXNETIP_SIM_DEVICE_ADDRESS) == TARVO_OK ? 0 : -1;
}

static int32_t module_read(worker_t* self, int number)
{
    uint8_t serial_number[MC_SERIAL_NUMBER_LENGTH];
    (void)self;
    (void)number;
    return mc_read_serial_number(serial_number);
}

static worker_t workers[] = {
    {"tarvo_ap_open_ip and tarvo_ap_close", own_port, open_and_close, 0, 0, 0, 0, 0},
    {"tarvo_dpt_ functions", NULL, datapoint_types, 0, 0, 0, 0, 0},
    {"the KNX QR text", NULL, qr_text, 0, 0, 0, 0, 0},
    {"tarvo_get_error_message", NULL, error_texts, 0, 0, 0, 0, 0},
    {"tarvo_logger_ex and tarvo_logger_dump", NULL, logger_lines, 0, 0, 0, 0, 0},
    {"tarvo_sp_prop_value_read", reading_service_port, property_read, 0, 0, 0, 0, 0},
    {"mc_read_serial_number", module_configuration, module_read, 0, 0, 0, 0, 0},
};
#define WORKERS (sizeof workers / sizeof workers[0])

static void* work(void* argument)
{
    worker_t* self = argument;
    const long until = knxnetip_sim_now_ms() + CHILD_LIMIT_MS;
    int number;
    for (number = 0; number < ROUND_LIMIT && knxnetip_sim_now_ms() < until; ++number)
    {
        const int32_t code = self->round(self, number);
        if (number == 0)
            atomic_store(&self->first_code, code);
        atomic_fetch_add(&self->rounds, 1);
    }
    atomic_store(&self->stopped, 1);
    return NULL;
}

/* Lock-free, so the handler may set it. */
static atomic_int end_requested;

static void request_the_end(int signal_number)
{
    (void)signal_number;
    atomic_store(&end_requested, 1);
}

/* The host's thread that ends the process once the flag is set. */
static void* end_on_the_flag(void* argument)
{
    const struct timespec step = {0, 1000000};
    int waited;
    (void)argument;
    for (waited = 0; waited < CHILD_LIMIT_MS && !atomic_load(&end_requested); ++waited)
        nanosleep(&step, NULL);
    if (atomic_load(&end_requested))
        exit(0);
    return NULL;
}

static int start_thread(void* (*body)(void*), void* argument)
{
    pthread_t thread;
    if (pthread_create(&thread, NULL, body, argument) != 0)
        return -1;
    pthread_detach(thread);
    return 0;
}

/* Whether every worker went through its first rounds within FIRST_ROUNDS_MS. */
static int all_in_their_rounds(void)
{
    size_t i;
    for (i = 0; i < WORKERS; ++i)
    {
        if (!host_wait_for(&workers[i].rounds, FIRST_ROUNDS, FIRST_ROUNDS_MS))
        {
            fprintf(stderr, "  not in its rounds: %s\n", workers[i].what);
            return 0;
        }
    }
    return 1;
}

static int all_working(void)
{
    size_t i;
    for (i = 0; i < WORKERS; ++i)
    {
        const int code = atomic_load(&workers[i].first_code);
        if (code != TARVO_OK)
        {
            char text[256];
            tarvo_get_error_message(code, text, sizeof text);
            fprintf(stderr, "  %s failed with %d: %s\n", workers[i].what, code, text);
            return 0;
        }
    }
    return 1;
}

static int none_stopped(void)
{
    size_t i;
    for (i = 0; i < WORKERS; ++i)
        if (atomic_load(&workers[i].stopped))
            return 0;
    return 1;
}

/* The last of the exit handlers: a sanitizer's report of a worker is written whole before the
   process is gone (the report ends the process with its own status). */
static void let_a_report_be_written(void)
{
    const struct timespec grace = {REPORT_GRACE_MS / 1000, REPORT_GRACE_MS % 1000 * 1000000L};
    nanosleep(&grace, NULL);
}

/* The child's main: the workers in their rounds, then the end of the row's way. The report
   byte goes to the watching side as the end begins. */
static int child_main(const end_case_t* row, unsigned short opening_port, unsigned short reading_port, int report)
{
    const struct timespec pause_time = {0, WAIT_BEFORE_END_MS * 1000000L};
    const struct timespec step = {0, 1000000};
    char log_file[64];
    size_t i;
    int waited;
    if (atexit(let_a_report_be_written) != 0)
        return SET_UP_FAILED;
    snprintf(opening_address, sizeof opening_address, "127.0.0.1:%u", (unsigned int)opening_port);
    snprintf(reading_address, sizeof reading_address, "127.0.0.1:%u", (unsigned int)reading_port);
    snprintf(log_file, sizeof log_file, "/tmp/tarvo-exit-with-threads-%ld.log", (long)getpid());
    if (row->debug_to_file)
    {
        tarvo_logger_file_ex(log_file);
        tarvo_logger_set_level(7);
    }
    for (i = 0; i < WORKERS; ++i)
    {
        if (workers[i].set_up != NULL && workers[i].set_up(&workers[i]) != 0)
        {
            fprintf(stderr, "  set-up failed: %s\n", workers[i].what);
            return SET_UP_FAILED;
        }
    }
    if (row->way == END_FROM_SIGNAL)
    {
        struct sigaction action;
        memset(&action, 0, sizeof action);
        action.sa_handler = request_the_end;
        if (sigaction(SIGUSR1, &action, NULL) != 0 || start_thread(end_on_the_flag, NULL) != 0)
            return SET_UP_FAILED;
    }
    for (i = 0; i < WORKERS; ++i)
        if (start_thread(work, &workers[i]) != 0)
            return SET_UP_FAILED;
    if (!all_in_their_rounds())
        return NOT_INSIDE;
    if (!all_working())
        return NOT_WORKING;
    nanosleep(&pause_time, NULL);
    if (!none_stopped())
        return ENDED_EARLY;
    /* The file goes now; the process writes to it until it ends. */
    unlink(log_file);
    if (write(report, "e", 1) != 1)
        return SET_UP_FAILED;
    if (row->way == END_BY_EXIT)
        exit(0);
    if (row->way == END_BY_RETURN)
        return 0;
    for (waited = 0; waited < CHILD_LIMIT_MS; ++waited)
        nanosleep(&step, NULL);
    return NOT_ENDED;
}

/* ---- The watching side ---- */

/* Copies the child's error output to this program's and tells whether it holds a sanitizer's
   report: one that the end of the process cut short leaves the child's status as it was. */
static int child_output_clean(const char* path)
{
    char line[512];
    int clean = 1;
    FILE* output = fopen(path, "r");
    while (output != NULL && fgets(line, sizeof line, output) != NULL)
    {
        fputs(line, stderr);
        /* A report begins with a line of "=" (a cut one may hold nothing else). */
        if (strncmp(line, "=====", 5) == 0 || strstr(line, "Sanitizer") != NULL || strstr(line, "runtime error:") != NULL)
            clean = 0;
    }
    if (output != NULL)
        fclose(output);
    return clean;
}

/* The child, this program again: its error output goes to the file at path. */
static pid_t start_child(const char* program, size_t index, const knxnetip_sim_t* servers, int report,
                         const char* path)
{
    const pid_t pid = fork();
    if (pid == 0)
    {
        char texts[4][16];
        const int output = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (output < 0 || dup2(output, STDERR_FILENO) < 0)
            _exit(127);
        close(output);
        close(servers[0].out);
        close(servers[1].out);
        snprintf(texts[0], sizeof texts[0], "%u", (unsigned int)index);
        snprintf(texts[1], sizeof texts[1], "%u", (unsigned int)servers[0].port);
        snprintf(texts[2], sizeof texts[2], "%u", (unsigned int)servers[1].port);
        snprintf(texts[3], sizeof texts[3], "%d", report);
        execl("/proc/self/exe", program, "--child", texts[0], texts[1], texts[2], texts[3], (char*)NULL);
        _exit(127);
    }
    return pid;
}

static void run_case(const char* program, size_t index)
{
    const end_case_t* row = &cases[index];
    knxnetip_sim_t servers[2]; /* the opening server, the reading server */
    char output[64];
    int ends[2];
    pid_t pid;
    long ending;
    int status;
    int reported;
    fprintf(stderr, "case: %s\n", row->what);
    snprintf(output, sizeof output, "/tmp/tarvo-exit-with-threads-%ld.err", (long)getpid());
    if (!CHECK(knxnetip_sim_start(&servers[0], "module") == 0) || !CHECK(knxnetip_sim_start(&servers[1], "module") == 0) ||
        !CHECK(pipe(ends) == 0))
    {
        knxnetip_sim_say_not_started();
        knxnetip_sim_stop(&servers[0]);
        knxnetip_sim_stop(&servers[1]);
        return;
    }
    pid = start_child(program, index, servers, ends[1], output);
    close(ends[1]);
    CHECK(pid > 0);
    reported = pid > 0 && host_report_came(ends[0], CHILD_LIMIT_MS);
    if (reported && row->way == END_FROM_SIGNAL)
        kill(pid, SIGUSR1);
    ending = knxnetip_sim_now_ms();
    status = pid > 0 ? host_wait_child(pid, CHILD_LIMIT_MS) : -1;
    CHECK(child_output_clean(output));
    CHECK(reported);
    if (!CHECK_INT(status, 0))
        fprintf(stderr, "  the child's status: %d\n", status);
    if (reported)
    {
        const long took = knxnetip_sim_now_ms() - ending;
        fprintf(stderr, "  the process ended %ld ms after its end began\n", took);
        CHECK(took <= EXIT_BOUND_MS);
    }
    close(ends[0]);
    unlink(output);
    CHECK_INT(knxnetip_sim_stop(&servers[0]), 0);
    CHECK_INT(knxnetip_sim_stop(&servers[1]), 0);
}

int main(int argc, char** argv)
{
    size_t i;
    if (argc == 6 && strcmp(argv[1], "--child") == 0)
    {
        const size_t index = (size_t)strtoul(argv[2], NULL, 10);
        if (index >= sizeof cases / sizeof cases[0])
            return SET_UP_FAILED;
        return child_main(&cases[index], (unsigned short)strtoul(argv[3], NULL, 10),
                          (unsigned short)strtoul(argv[4], NULL, 10), atoi(argv[5]));
    }
    for (i = 0; i < sizeof cases / sizeof cases[0]; ++i)
        if (!cases[i].debug_to_file || !host_left_out_under_thread_sanitizer(cases[i].what))
            run_case(argv[0], i);
    return host_check_result();
}
