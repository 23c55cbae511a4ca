/* The example examples/module_config.c against knxnetip-sim's simulated module, as
   scripts/build.sh runs it: its output holds the module's items, the KNX QR text that the
   library makes of the serial number and the FDSK, and the QR code; a module that refuses the
   read makes it exit non-zero with the library's code and text; no byte of a key shows in its
   output or in the library's log. ctest hands the example's path in TARVO_EXAMPLE_MODULE_CONFIG. */
#define _POSIX_C_SOURCE 200809L

#include "tarvo_error.h"
#include "tarvo_mc.h"

#include "host_check.h"
#include "knxnetip_sim.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* What the simulated module holds (tests/support/SimulatedModule.cpp, KnxNetIpSimulator.h). */
static const char* const module_lines[] = {
    "module 1.1.10\n",
    "manufacturer id   00 C5\n",
    "manufacturer data 4D 44 31 00\n",
    "order information 51 33 2D 54 50 2D 30 30 30 31\n",
    "hardware type     00 00 03 01 00 02\n",
    "serial number     00 C5 0A 03 12 34\n",
    "FDSK lock         unlocked\n",
};
static const uint8_t serial_number[MC_SERIAL_NUMBER_LENGTH] = {0x00, 0xC5, 0x0A, 0x03, 0x12, 0x34};
/* The keys the example reads, the authorisation key the module's own; neither may show anywhere. */
static const uint8_t fdsk[MC_FDSK_LENGTH] = {0xB1, 0x7C, 0x4E, 0x92, 0x0D, 0xA3, 0x58, 0xF6,
                                              0x21, 0xCE, 0x7B, 0x04, 0x9F, 0x63, 0xE8, 0x35};
static const uint8_t auth_key[4] = {0x5A, 0xC3, 0x96, 0x0F};

static char directory[64];

static char* path_in(const char* name)
{
    static char paths[4][128];
    static int next;
    char* path = paths[next++ % 4];
    snprintf(path, sizeof paths[0], "%s/%s", directory, name);
    return path;
}

/* The whole file, NUL-terminated (empty when it cannot be read); the caller frees it. */
static char* read_all(const char* path)
{
    FILE* file = fopen(path, "rb");
    char* text = calloc(1, 1 << 20);
    if (file != NULL && text != NULL)
    {
        const size_t got = fread(text, 1, (1 << 20) - 1, file);
        text[got] = '\0';
    }
    if (file != NULL)
        fclose(file);
    return text;
}

/* Nonzero when no run of 3 octets of the key shows in the text as hexadecimal, upper or lower
   case, with or without spaces. */
static int shows_no_key(const char* text, const uint8_t* key, size_t size)
{
    static const char* const forms[] = {"%02X %02X %02X", "%02x %02x %02x", "%02X%02X%02X", "%02x%02x%02x"};
    size_t i, f;
    for (i = 0; i + 3 <= size; ++i)
    {
        for (f = 0; f < sizeof forms / sizeof forms[0]; ++f)
        {
            char run[16];
            snprintf(run, sizeof run, forms[f], key[i], key[i + 1], key[i + 2]);
            if (strstr(text, run) != NULL)
                return 0;
        }
    }
    return 1;
}

static size_t count(const char* text, const char* part)
{
    size_t found = 0;
    for (text = strstr(text, part); text != NULL; text = strstr(text + strlen(part), part))
        ++found;
    return found;
}

/* Runs the example against a server with the given device model, the keys on standard input;
   its exit status, -1 when it could not run. */
static int run_example(const char* device)
{
    const char* example = getenv("TARVO_EXAMPLE_MODULE_CONFIG");
    knxnetip_sim_t sim;
    char command[1024];
    int status;
    if (!CHECK(example != NULL) || !CHECK(knxnetip_sim_start(&sim, device) == 0))
        return -1;
    snprintf(command, sizeof command, "'%s' --log '%s' 127.0.0.1:%u 1.1.10 - < '%s' > '%s' 2> '%s'", example,
             path_in("log.txt"), sim.port, path_in("keys"), path_in("out.txt"), path_in("err.txt"));
    status = system(command);
    knxnetip_sim_stop(&sim);
    return status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

static void write_keys(void)
{
    FILE* keys = fopen(path_in("keys"), "w");
    size_t i;
    if (!CHECK(keys != NULL))
        return;
    fprintf(keys, "# the example's keys\nauth_key %02X%02X%02X%02X\nfdsk ", auth_key[0], auth_key[1], auth_key[2],
            auth_key[3]);
    for (i = 0; i < sizeof fdsk; ++i)
        fprintf(keys, "%02X", fdsk[i]);
    fprintf(keys, "\n");
    fclose(keys);
}

static void check_no_key_in(const char* name)
{
    char* text = read_all(path_in(name));
    if (!CHECK(text != NULL))
        return;
    if (!CHECK(shows_no_key(text, fdsk, sizeof fdsk)) || !CHECK(shows_no_key(text, auth_key, sizeof auth_key)))
        fprintf(stderr, "  a key shows in %s\n", name);
    free(text);
}

static void the_module_is_read_and_its_qr_code_printed(void)
{
    char qr_text[42];
    static char art[4096];
    uint32_t length = sizeof art;
    char* out;
    char* log;
    size_t i;

    CHECK_INT(run_example("module"), 0);
    out = read_all(path_in("out.txt"));
    if (!CHECK(out != NULL))
        return;
    for (i = 0; i < sizeof module_lines / sizeof module_lines[0]; ++i)
    {
        if (!CHECK(strstr(out, module_lines[i]) != NULL))
            fprintf(stderr, "  missing: %s", module_lines[i]);
    }
    /* The QR text and code as the library makes them of the serial number and the FDSK. */
    if (CHECK_INT(mc_build_knx_qr_string_human(serial_number, fdsk, qr_text), TARVO_OK) &&
        CHECK_INT(mc_encode_ascii_string(qr_text, art, &length), TARVO_OK))
    {
        char line[64];
        snprintf(line, sizeof line, "KNX QR text       %s\n", qr_text);
        CHECK(strstr(out, line) != NULL);
        /* Each dark character of the library's art as one full block. */
        CHECK_INT((int)count(out, "\xE2\x96\x88"), (int)count(art, "\xDB"));
    }
    log = read_all(path_in("log.txt"));
    CHECK(log != NULL && strlen(log) > 0);
    free(log);
    free(out);
    check_no_key_in("out.txt");
    check_no_key_in("err.txt");
    check_no_key_in("log.txt");
}

static void a_refused_read_ends_with_the_library_message(void)
{
    char* err;
    remove(path_in("log.txt"));
    CHECK_INT(run_example("module-refusing"), 1);
    err = read_all(path_in("err.txt"));
    if (CHECK(err != NULL))
        CHECK(strstr(err, "mc_read_config failed with 8206: Negative Response\n") != NULL);
    free(err);
    check_no_key_in("out.txt");
    check_no_key_in("err.txt");
    check_no_key_in("log.txt");
}

int main(void)
{
    int result;
    snprintf(directory, sizeof directory, "/tmp/example_module_config.XXXXXX");
    if (mkdtemp(directory) == NULL)
    {
        perror("mkdtemp");
        return 1;
    }
    write_keys();
    the_module_is_read_and_its_qr_code_printed();
    a_refused_read_ends_with_the_library_message();
    result = host_check_result();
    if (result == 0)
    {
        char command[128];
        snprintf(command, sizeof command, "rm -rf '%s'", directory);
        if (system(command) != 0)
            fprintf(stderr, "could not remove %s\n", directory);
    }
    else
        fprintf(stderr, "the example's files are in %s\n", directory);
    return result;
}
