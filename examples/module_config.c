/*
 * Reads the factory configuration of one KNX bus-access module and prints it with its KNX QR
 * text and QR code.
 *
 *   module_config [--all] [--log FILE] SERVER ADDRESS [KEY_FILE]
 *
 * SERVER is a KNXnet/IP tunnelling server ("host" or "host:port"), ADDRESS the module's
 * individual address ("1.1.5"). The keys come from KEY_FILE, or from standard input when it
 * is "-" or missing, never from the command line: lines "auth_key" with 8 hexadecimal digits
 * (optional) and "fdsk" with 32 (the module's FDSK, for the QR text, which a module never
 * hands out); "#" begins a comment. "--all" accepts any device, not only the maker's modules;
 * "--log FILE" appends the library's log, debug lines included, to FILE.
 *
 * Uses the public headers and the shared library only. Exits 0 when the module was read,
 * otherwise 1 with the library's code and text on standard error.
 */
#include <tarvo_ap.h>
#include <tarvo_error.h>
#include <tarvo_logger.h>
#include <tarvo_mc.h>
#include <tarvo_sp.h>

#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

typedef struct keys_t
{
    int has_auth_key;
    uint32_t auth_key;
    int has_fdsk;
    uint8_t fdsk[MC_FDSK_LENGTH];
} keys_t;

/* The library's text of the failure, and 1 for the exit status. */
static int report(const char* what, int32_t code)
{
    char text[256];
    tarvo_get_error_message(code, text, sizeof text);
    fprintf(stderr, "module_config: %s failed with %d: %s\n", what, (int)code, text);
    return 1;
}

static int hex_digit(int c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    c = tolower(c);
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

/* Exactly 2 * size hexadecimal digits into bytes; 0 when the text is anything else. */
static int parse_hex(const char* text, uint8_t* bytes, size_t size)
{
    size_t i;
    if (strlen(text) != 2 * size)
        return 0;
    for (i = 0; i < size; ++i)
    {
        const int high = hex_digit((unsigned char)text[2 * i]);
        const int low = hex_digit((unsigned char)text[2 * i + 1]);
        if (high < 0 || low < 0)
            return 0;
        bytes[i] = (uint8_t)(high << 4 | low);
    }
    return 1;
}

static void wipe(void* bytes, size_t size)
{
    volatile uint8_t* p = bytes;
    while (size-- > 0)
        *p++ = 0;
}

/* The keys of the file; 0 with a message (that names no key byte) when a line is not valid. */
static int read_keys(FILE* file, keys_t* keys)
{
    char line[256];
    unsigned number = 0;
    int ok = 1;
    memset(keys, 0, sizeof *keys);
    while (ok && fgets(line, sizeof line, file) != NULL)
    {
        char name[16];
        char value[80];
        uint8_t key[4];
        char* comment = strchr(line, '#');
        ++number;
        if (comment != NULL)
            *comment = '\0';
        if (sscanf(line, " %15s %79s", name, value) != 2)
        {
            if (sscanf(line, " %15s", name) == 1)
                ok = 0;
        }
        else if (strcmp(name, "auth_key") == 0 && parse_hex(value, key, sizeof key))
        {
            keys->has_auth_key = 1;
            keys->auth_key = (uint32_t)key[0] << 24 | (uint32_t)key[1] << 16 | (uint32_t)key[2] << 8 | key[3];
            wipe(key, sizeof key);
        }
        else if (strcmp(name, "fdsk") == 0 && parse_hex(value, keys->fdsk, sizeof keys->fdsk))
            keys->has_fdsk = 1;
        else
            ok = 0;
        wipe(name, sizeof name);
        wipe(value, sizeof value);
        wipe(line, sizeof line);
    }
    if (!ok)
        fprintf(stderr, "module_config: key line %u is not \"auth_key\" with 8 or \"fdsk\" with 32 hexadecimal digits\n",
                number);
    return ok;
}

/* "area.line.device" (4, 4 and 8 bits). */
static int parse_address(const char* text, uint16_t* address)
{
    unsigned area, line, device;
    char end;
    if (sscanf(text, "%u.%u.%u%c", &area, &line, &device, &end) != 3 || area > 15 || line > 15 || device > 255)
        return 0;
    *address = (uint16_t)(area << 12 | line << 8 | device);
    return 1;
}

static void print_hex(const char* name, const uint8_t* bytes, size_t size)
{
    size_t i;
    printf("%-18s", name);
    for (i = 0; i < size; ++i)
        printf("%s%02X", i == 0 ? "" : " ", bytes[i]);
    printf("\n");
}

/* The ASCII art as the library renders it, with its dark character 0xDB as a full block. */
static void print_art(const char* art)
{
    for (; *art != '\0'; ++art)
    {
        if ((unsigned char)*art == 0xDB)
            fputs("\xE2\x96\x88", stdout);
        else
            putchar(*art);
    }
}

static int read_module(int32_t sp, const keys_t* keys, uint16_t address)
{
    uint8_t manufacturer_id[MC_MANUFACTURER_ID_LENGTH];
    uint8_t manufacturer_data[MC_MANUFACTURER_DATA_LENGTH];
    uint8_t order_info[MC_ORDER_INFO_LENGTH];
    uint8_t hardware_type[MC_HARDWARE_TYPE_LENGTH];
    uint8_t serial_number[MC_SERIAL_NUMBER_LENGTH];
    mc_t config = {manufacturer_id, manufacturer_data, order_info, hardware_type, serial_number, NULL};
    bool locked = false;
    char qr_text[42];
    static char art[4096];
    uint32_t length = sizeof art;
    int32_t code;

    mc_set_sp(sp);
    mc_set_ind_addr(address);
    if (keys->has_auth_key)
        mc_set_auth_key(keys->auth_key);
    if ((code = mc_read_config(&config)) != TARVO_OK)
        return report("mc_read_config", code);
    if ((code = mc_read_fdsk_lock(&locked)) != TARVO_OK)
        return report("mc_read_fdsk_lock", code);

    printf("module %u.%u.%u\n", address >> 12, (address >> 8) & 0x0F, address & 0xFF);
    print_hex("manufacturer id", manufacturer_id, sizeof manufacturer_id);
    print_hex("manufacturer data", manufacturer_data, sizeof manufacturer_data);
    print_hex("order information", order_info, sizeof order_info);
    print_hex("hardware type", hardware_type, sizeof hardware_type);
    print_hex("serial number", serial_number, sizeof serial_number);
    printf("%-18s%s\n", "FDSK lock", locked ? "locked" : "unlocked");
    if (!keys->has_fdsk)
    {
        printf("no FDSK in the keys: no KNX QR text\n");
        return 0;
    }
    if ((code = mc_build_knx_qr_string_human(serial_number, keys->fdsk, qr_text)) != TARVO_OK)
        return report("mc_build_knx_qr_string_human", code);
    printf("%-18s%s\n", "KNX QR text", qr_text);
    if ((code = mc_encode_ascii_string(qr_text, art, &length)) != TARVO_OK)
        return report("mc_encode_ascii_string", code);
    print_art(art);
    return 0;
}

int main(int argc, char** argv)
{
    int first = 1;
    uint16_t address;
    FILE* key_file = stdin;
    keys_t keys;
    int32_t ap, sp, code;
    int status;

    mc_set_args(argc, argv);
    for (; first < argc && strncmp(argv[first], "--", 2) == 0; ++first)
    {
        if (strcmp(argv[first], "--log") == 0 && first + 1 < argc)
        {
            tarvo_logger_set_level(7);
            tarvo_logger_file_ex(argv[++first]);
        }
        else if (strcmp(argv[first], "--all") != 0)
            break;
    }
    if (argc - first < 2 || argc - first > 3 || !parse_address(argv[first + 1], &address))
    {
        fprintf(stderr, "usage: module_config [--all] [--log FILE] SERVER ADDRESS [KEY_FILE|-]\n");
        return 2;
    }
    if (argc - first == 3 && strcmp(argv[first + 2], "-") != 0 && (key_file = fopen(argv[first + 2], "r")) == NULL)
    {
        perror(argv[first + 2]);
        return 2;
    }
    status = read_keys(key_file, &keys);
    if (key_file != stdin)
        fclose(key_file);
    if (!status)
        return 2;

    ap = tarvo_ap_create();
    if ((code = tarvo_ap_open_ip(ap, argv[first])) != TARVO_OK)
        status = report("tarvo_ap_open_ip", code);
    else if ((sp = tarvo_sp_create(ap)) < 0)
    {
        fprintf(stderr, "module_config: tarvo_sp_create gave no service port\n");
        status = 1;
    }
    else
    {
        status = read_module(sp, &keys, address);
        mc_remove_sp();
        tarvo_sp_release(sp);
    }
    wipe(&keys, sizeof keys);
    tarvo_ap_release(ap);
    return status;
}
