/* Keys never show in a log line, however oddly a KNXnet/IP server frames what it sends. For each
   framing of knxnetip-sim (--framing NAME: the server echoes every telegram it is sent in that
   framing before its answers, which carry the keys again), over TCP and over UDP (--version-1),
   at log levels 7 and 8, a host on a tunnel to the module with the packet trace connected (no
   trace function: the trace logs) runs an authorisation request, a key write, a key-bearing
   telegram of its own, the FDSK function-property command to the security object, whose answer
   echoes the FDSK, and a property write of the FDSK to the security object with the read that
   gives it back. No line may show three key octets in a row; where the server's octets cannot
   be placed, some line says how many octets it hid; and every call works, the tunnel going on
   behind the odd octets.

   The library's loggers take the level of their first use: each level runs in a child process
   of its own, which sets it before its first call. */
#define _POSIX_C_SOURCE 200809L

#include "tarvo_ap.h"
#include "tarvo_error.h"
#include "tarvo_logger.h"
#include "tarvo_sp.h"

#include "host_check.h"
#include "host_rounds.h"
#include "host_wait.h"
#include "knxnetip_sim.h"

#include <ctype.h>
#include <stdatomic.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

/* The framings of knxnetip-sim (tests/support/OddFraming.cpp); the first three are well-formed. */
static const char* const framings[] = {
    "plain", "raw-indication", "busmonitor-indication", "unknown-service-over-next", "total-length-ffff",
    "stray-header-start", "junk-before", "junk-taking-the-header", "other-version", "header-length-05", "header-length-07",
    "header-length-00", "header-length-ff", "connection-header-00", "connection-header-03", "connection-header-08",
    "connection-header-ff", "additional-info-02", "additional-info-ff", "raw-indication-of-link-layout",
};
#define WELL_FORMED 3

/* The module's authorisation key at level 1 (KnxNetIpSimulator::ModuleAuthorisationKey). */
#define MODULE_KEY 0x5AC3960Fu
static const uint8_t fdsk[16] = {0xC3, 0x5A, 0x9E, 0x11, 0x47, 0xD2, 0xB6, 0x0F,
                                 0x88, 0x13, 0xE4, 0xA9, 0x7C, 0x2D, 0x5B, 0x31};
/* knxnetip-sim's security object (KnxNetIpSimulator::SecurityObject and its properties). */
#define SECURITY_OBJECT 17
#define SECURITY_KEY_PROPERTY 0x37
#define FDSK_FUNCTION_PROPERTY 201

/* The texts no line may hold: three octets in a row of the key (both octet orders) or of the
   FDSK, squeezed (upper case, no blanks); two could come from a port number. */
#define FORMS (2 * 2 + 14)
static char forms[FORMS][7];

static void make_forms(void)
{
    const uint8_t key[4] = {(uint8_t)(MODULE_KEY >> 24), (uint8_t)(MODULE_KEY >> 16), (uint8_t)(MODULE_KEY >> 8),
                            (uint8_t)MODULE_KEY};
    int n = 0;
    int i;
    for (i = 0; i < 2; ++i)
    {
        snprintf(forms[n++], sizeof forms[0], "%02X%02X%02X", key[i], key[i + 1], key[i + 2]);
        snprintf(forms[n++], sizeof forms[0], "%02X%02X%02X", key[3 - i], key[2 - i], key[1 - i]);
    }
    for (i = 0; i + 3 <= 16; ++i)
        snprintf(forms[n++], sizeof forms[0], "%02X%02X%02X", fdsk[i], fdsk[i + 1], fdsk[i + 2]);
}

static atomic_int lines;
static atomic_int leaks;
static atomic_int hidden;

#define SYNC_TEXT "key_masking_odd_peers: every line before has come"
static atomic_int synced;

static void on_line(uint8_t priority, const char* text)
{
    char squeezed[8192];
    size_t n = 0;
    const char* c;
    int i;
    (void)priority;
    if (strstr(text, SYNC_TEXT) != NULL)
    {
        atomic_store(&synced, 1);
        return;
    }
    atomic_fetch_add(&lines, 1);
    if (strstr(text, " hidden)") != NULL)
        atomic_fetch_add(&hidden, 1);
    for (c = text; *c != '\0' && n + 1 < sizeof squeezed; ++c)
        if (*c != ' ')
            squeezed[n++] = (char)toupper((unsigned char)*c);
    squeezed[n] = '\0';
    for (i = 0; i < FORMS; ++i)
        if (strstr(squeezed, forms[i]) != NULL)
        {
            if (atomic_fetch_add(&leaks, 1) < 3)
                fprintf(stderr, "a key in the line: %s\n", text);
            return;
        }
}

/* Every line logged so far has reached on_line. */
static int sync_lines(void)
{
    atomic_store(&synced, 0);
    tarvo_logger(1, SYNC_TEXT);
    return host_wait_for(&synced, 1, 5000);
}

/* The calls of one round on a tunnel to the server. echo_is_an_answer: the server's echo of the
   property write reaches the library as a telegram of message code 00 (a TCP reader takes four
   octets of connection header, whatever its length octet says), which the library accepts as
   the write's confirmation, as it does for interfaces that answer so: the write then fails with
   that answer's error. */
static void run_calls(unsigned short port, int echo_is_an_answer)
{
    int32_t code;
    char address[32];
    uint8_t level = 0xEE;
    uint8_t return_code = 0xEE;
    uint8_t result = 0xEE;
    uint8_t command[2 + sizeof fdsk] = {0x00, 0x02};
    uint8_t answer[64];
    uint32_t length = sizeof answer;
    /* An A_Key_Write of the key to the remote device, as a host may send it itself. */
    const uint8_t key_write[] = {0x11, 0x00, 0xB0, 0x60, 0x00, 0x00, 0x11, 0x14, 0x06, 0x03, 0xD3, 0x01,
                                 (uint8_t)(MODULE_KEY >> 24), (uint8_t)(MODULE_KEY >> 16),
                                 (uint8_t)(MODULE_KEY >> 8), (uint8_t)MODULE_KEY};
    const int32_t ap = tarvo_ap_create();
    int32_t sp;
    memcpy(command + 2, fdsk, sizeof fdsk);
    snprintf(address, sizeof address, "127.0.0.1:%u", (unsigned int)port);
    if (!CHECK_INT(tarvo_ap_open_ip(ap, address), TARVO_OK))
    {
        tarvo_ap_release(ap);
        return;
    }
    CHECK_INT(tarvo_ap_packet_trace_connect(ap), TARVO_OK);
    sp = tarvo_sp_create(ap);
    CHECK(sp >= 1);

    CHECK_INT(tarvo_sp_authorize_request(sp, KNXNETIP_SIM_DEVICE_ADDRESS, MODULE_KEY, &level), TARVO_OK);
    CHECK_INT(level, 1);
    level = 1;
    CHECK_INT(tarvo_sp_key_write(sp, KNXNETIP_SIM_DEVICE_ADDRESS, &level, MODULE_KEY), TARVO_OK);
    CHECK_INT(level, 1);
    CHECK_INT(tarvo_ap_send(ap, key_write, sizeof key_write), TARVO_OK);

    CHECK_INT(tarvo_ap_m_func_prop_command(ap, SECURITY_OBJECT, 1, FDSK_FUNCTION_PROPERTY, command, sizeof command,
                                           &return_code, answer, &length),
              TARVO_OK);
    CHECK_INT(return_code, 0);
    CHECK(length == sizeof command && memcmp(answer, command, sizeof command) == 0); /* the echo */
    code = tarvo_ap_m_prop_write(ap, SECURITY_OBJECT, 1, SECURITY_KEY_PROPERTY, 1, 1, fdsk, sizeof fdsk, &result);
    if (!echo_is_an_answer)
    {
        CHECK_INT(code, TARVO_OK);
        CHECK_INT(result, 0);
    }
    length = sizeof answer;
    CHECK_INT(tarvo_ap_m_prop_read(ap, SECURITY_OBJECT, 1, SECURITY_KEY_PROPERTY, 1, 1, answer, &length), TARVO_OK);
    CHECK(length == sizeof fdsk && memcmp(answer, fdsk, sizeof fdsk) == 0);

    CHECK_INT(tarvo_sp_release(sp), 1);
    CHECK_INT(tarvo_ap_release(ap), 1);
}

/* Every round at one log level; the number of failed checks. */
static int run_level(uint8_t log_level)
{
    knxnetip_sim_t sim;
    size_t f;
    int udp;
    make_forms();
    /* Before the library's first line, so that every logger has it. */
    tarvo_logger_set_level(log_level);
    tarvo_logger_set_callback(on_line);
    host_rounds_watch(&sim);
    for (f = 0; f < sizeof framings / sizeof framings[0]; ++f)
        for (udp = 0; udp < 2; ++udp)
        {
            const char* const args[] = {"--device", "module", "--framing", framings[f], udp ? "--version-1" : NULL,
                                        NULL};
            char name[96];
            const int failed_before = host_checks_failed;
            snprintf(name, sizeof name, "%s over %s at level %u", framings[f], udp ? "UDP" : "TCP",
                     (unsigned int)log_level);
            if (knxnetip_sim_start_with(&sim, args) != 0)
            {
                knxnetip_sim_say_not_started();
                CHECK(0);
                knxnetip_sim_stop(&sim);
                continue;
            }
            atomic_store(&lines, 0);
            atomic_store(&leaks, 0);
            atomic_store(&hidden, 0);
            host_round_begin(name, 60);
            run_calls(sim.port, !udp && (strcmp(framings[f], "connection-header-03") == 0 ||
                                          strcmp(framings[f], "connection-header-08") == 0));
            CHECK(sync_lines());
            host_round_end(name, 0, failed_before);
            CHECK_INT(knxnetip_sim_stop(&sim), 0);
            CHECK(atomic_load(&lines) > 0);
            CHECK_INT(atomic_load(&leaks), 0);
            if (f >= WELL_FORMED)
                CHECK(atomic_load(&hidden) > 0); /* a line says what it hid */
            if (host_checks_failed != failed_before)
                fprintf(stderr, "  in: %s\n", name);
        }
    host_check_result();
    return host_checks_failed;
}

int main(void)
{
    static const uint8_t levels[] = {7, 8};
    size_t i;
    int failed = 0;
    for (i = 0; i < sizeof levels; ++i)
    {
        int status = 0;
        const pid_t child = fork();
        if (child == 0)
            exit(run_level(levels[i]) == 0 ? 0 : 1);
        if (!CHECK(child > 0))
            continue;
        while (waitpid(child, &status, 0) < 0)
            ;
        if (!CHECK(WIFEXITED(status) && WEXITSTATUS(status) == 0))
        {
            fprintf(stderr, "level %u failed\n", (unsigned int)levels[i]);
            ++failed;
        }
    }
    return host_check_result() == 0 && failed == 0 ? 0 : 1;
}
