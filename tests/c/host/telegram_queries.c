/* Telegram inspection and the EMI1-to-cEMI utility as a C host uses them, before any access
   port exists: one table of cEMI telegrams with what every inspector answers for each. */
#include "tarvo_ap.h"
#include "tarvo_error.h"

#include "host_check.h"

#include <stddef.h>
#include <string.h>

/* Also the size of the buffer convert_row hands out, so a conversion row's capacity must not
   exceed it: a capacity of 33 would permit a write past the end. */
#define MAX_OCTETS 32
/* What the outputs hold before a call; an expectation of UNCHANGED means "not written". */
#define FILL 0xA5
/* Negative, so it cannot be mistaken for an octet, a 16-bit address or a length, which is why the
   expectations are held as long. */
#define UNCHANGED (-1)

/* Shared by all checks: count_call raises it, check_outcome compares it and sets it back to 0. Two
   status calls without a check_outcome between them would be counted together. */
static int callback_calls;

/* Ignores the code it is given, because the code is checked from the return value; only the number
   of reports matters here. */
static void count_call(int32_t error_code, void* user_data)
{
    (void)error_code;
    (void)user_data;
    ++callback_calls;
}

/* The text recorded last for code. */
static const char* text_of(int32_t code)
{
    /* One buffer for all calls, so a returned pointer shows the text of the latest call only. Use
       or copy it before calling text_of again. */
    static char text[256];
    tarvo_get_error_message(code, text, sizeof text);
    return text;
}

/* How a status call ends: its code and, for a failure, the text recorded for that code. */
typedef struct
{
    int32_t code;
    /* NULL leaves the text unchecked, as OK does. */
    const char* text;
} outcome_t;

/* This and the outcomes below are bare braces, not compound literals, so they fit only inside an
   initialiser and cannot be passed as an argument. */
#define OK {TARVO_OK, NULL}
#define NULL_TELEGRAM {0x1000, "tarvoAccess exception: Null Telegram Pointer"}
#define EMPTY_TELEGRAM {0x1000, "tarvoAccess exception: Invalid Telegram Exception"}
#define TOO_SHORT {TARVO_ERROR_LIBRARY, "Exception: Invalid Buffer"}
#define NOT_GROUP_VALUE {4118, "Invalid Telegram: Not a Group Value Data Telegram"}
/* Has the same code as NOT_GROUP_VALUE, so only the text tells the two refusals apart. The
   outcomes with 0x1000 are told apart in the same way. */
#define NPDU_MISMATCH {4118, "Invalid Telegram: NPDU length mismatch"}
#define NO_RF_INFO \
    {0x1000, "tarvoAccess exception: Unable to extract Serial Number from telegram: No RF additional info in the telegram."}
#define DOMAIN_ADDRESS                                                                                        \
    {0x1000, "tarvoAccess exception: Unable to extract Serial Number from telegram: The AET (address extension " \
             "type) is set to domain address"}
#define NO_RF_BLOCK {0x1000, "tarvoAccess exception: Unable to extract Serial Number from telegram"}
#define OVERFLOW {0x1000, "tarvoAccess exception: GetGroupData: Buffer Overflow"}

/* The predicates in the order of the predicate table below. */
enum
{
    GROUP,
    GROUP_READ,
    GROUP_WRITE,
    GROUP_RESPONSE,
    DATA_SEC,
    /* Not a predicate but their number; it sizes the table and each row's answers. A new predicate
       goes before it, at the same position in the table, in every row and in ALL_FAIL. */
    PREDICATES
};

/* Expectations of one inspector: how the call ends and what it writes (UNCHANGED: nothing). */
typedef struct
{
    outcome_t outcome;
    long value;
} expect_value;

/* One outcome serves both the source and the destination call, so a row cannot expect one to fail
   and the other to succeed. */
typedef struct
{
    outcome_t outcome;
    long src;
    long dest;
} expect_addresses;

typedef struct
{
    /* Passed in as the buffer's size and expected back unchanged on failure. It must not exceed 4,
       the size of the buffer in inspect_row. */
    uint32_t capacity;
    outcome_t outcome;
    /* Compared only up to length; the octets of the buffer after that must still hold FILL. */
    uint8_t value[4];
    long length;
} expect_data;

typedef struct
{
    outcome_t outcome;
    uint8_t value[6]; /* all FILL: unchanged */
} expect_serial;

/* The rows are initialised by position, so a field inserted or moved here must be inserted or
   moved in every row and in ALL_FAIL, which fills the fields from addresses to serial_number. */
typedef struct
{
    const char* name;
    /* When set, NULL is passed in place of octets, while length is still passed as it stands. */
    int null_telegram;
    uint8_t octets[MAX_OCTETS];
    /* What the inspectors are told, which may differ from the octets given: the length 0 row holds
       a complete telegram. */
    uint32_t length;
    /* Kept out of ALL_FAIL because the message code needs only the first octet: the single octet
       0x29 yields 0x29 while the other status calls refuse it. */
    expect_value message_code;
    expect_addresses addresses;
    expect_value apci;
    int predicates[PREDICATES];
    expect_data data;
    expect_value compressed;
    expect_serial serial_number;
} inspection_row;

/* All six are spelled out because the whole serial number is compared; a shorter list would leave
   zeros in the rest. */
#define NO_SERIAL {FILL, FILL, FILL, FILL, FILL, FILL}
/* The octets after the first are zero, which does no harm: with length UNCHANGED none of them is
   compared. */
#define NO_DATA {FILL}
/* Every status inspector but the message code's fails alike. */
#define ALL_FAIL(failure)                                                                           \
    {failure, UNCHANGED, UNCHANGED}, {failure, UNCHANGED}, {0, 0, 0, 0, 0}, {4, failure, NO_DATA, UNCHANGED}, \
        {failure, UNCHANGED}, {failure, NO_SERIAL}

/* A GroupValue_Write from 1.1.5 to 1/2/3 (0x0A03) with the value 1 in its APCI octet. */
#define GROUP_WRITE_1 0x29, 0x00, 0xBC, 0xE0, 0x11, 0x05, 0x0A, 0x03, 0x01, 0x00, 0x81
/* NPDU length 3 counts the octet 0x80, which completes the APCI, and the two value octets after
   it. */
#define GROUP_WRITE_2 0x29, 0x00, 0xBC, 0xE0, 0x11, 0x05, 0x0A, 0x03, 0x03, 0x00, 0x80, 0x0C, 0x1A
/* KNX RF: additional information with the RF block (type 0x02, length 8: RF info, serial number
   00 FA 12 34 56 78, frame number), then control field 1 (0xAC: system broadcast). */
#define RF_INFO 0x29, 0x0A, 0x02, 0x08, 0x01, 0x00, 0xFA, 0x12, 0x34, 0x56, 0x78, 0x05
/* Everything from control field 2 on. The row puts the additional information and control field 1
   before it: 12 octets of RF_INFO, 1 and these 8 make the length 21. */
#define TO_1_2_3_VALUE_1 0xE0, 0x11, 0x05, 0x0A, 0x03, 0x01, 0x00, 0x81

/* In the first row the octets 00 81 give APCI 0x080 and, from the low six bits, the value 1; APCI
   0x3F1 keeps all its ten bits. The second octet is the length of the additional information and
   shifts the fields behind it, by 10 in the RF rows. Missing additional information is reported
   before the address type: control field 1 is 0xBC in the plain group rows too, yet they expect
   NO_RF_INFO. */
static const inspection_row rows[] = {
    {"GroupValue_Write, compressed", 0, {GROUP_WRITE_1}, 11,
     {OK, 0x29}, {OK, 0x1105, 0x0A03}, {OK, 0x080}, {1, 0, 1, 0, 0},
     {4, OK, {0x01}, 1}, {OK, 1}, {NO_RF_INFO, NO_SERIAL}},
    {"GroupValue_Write of two octets", 0, {GROUP_WRITE_2}, 13,
     {OK, 0x29}, {OK, 0x1105, 0x0A03}, {OK, 0x080}, {1, 0, 1, 0, 0},
     {2, OK, {0x0C, 0x1A}, 2}, {OK, 0}, {NO_RF_INFO, NO_SERIAL}},
    {"GroupValue_Write of two octets, capacity 1", 0, {GROUP_WRITE_2}, 13,
     {OK, 0x29}, {OK, 0x1105, 0x0A03}, {OK, 0x080}, {1, 0, 1, 0, 0},
     {1, OVERFLOW, NO_DATA, UNCHANGED}, {OK, 0}, {NO_RF_INFO, NO_SERIAL}},
    {"GroupValue_Read", 0, {0x11, 0x00, 0xBC, 0xE0, 0x00, 0x00, 0x0A, 0x03, 0x01, 0x00, 0x00}, 11,
     {OK, 0x11}, {OK, 0x0000, 0x0A03}, {OK, 0x000}, {1, 1, 0, 0, 0},
     {4, NOT_GROUP_VALUE, NO_DATA, UNCHANGED}, {NOT_GROUP_VALUE, UNCHANGED}, {NO_RF_INFO, NO_SERIAL}},
    {"GroupValue_Response of one octet", 0, {0x29, 0x00, 0xBC, 0xE0, 0x11, 0x05, 0x0A, 0x03, 0x02, 0x00, 0x40, 0x2A}, 12,
     {OK, 0x29}, {OK, 0x1105, 0x0A03}, {OK, 0x040}, {1, 0, 0, 1, 0},
     {4, OK, {0x2A}, 1}, {OK, 0}, {NO_RF_INFO, NO_SERIAL}},
    {"NPDU length 3 with one payload octet", 0, {0x29, 0x00, 0xBC, 0xE0, 0x11, 0x05, 0x0A, 0x03, 0x03, 0x00, 0x80, 0x0C}, 12,
     {OK, 0x29}, {OK, 0x1105, 0x0A03}, {OK, 0x080}, {1, 0, 1, 0, 0},
     {4, NPDU_MISMATCH, NO_DATA, UNCHANGED}, {OK, 0}, {NO_RF_INFO, NO_SERIAL}},
    {"NPDU length 0", 0, {0x29, 0x00, 0xBC, 0xE0, 0x11, 0x05, 0x0A, 0x03, 0x00, 0x00, 0x80}, 11,
     {OK, 0x29}, {OK, 0x1105, 0x0A03}, {OK, 0x080}, {1, 0, 1, 0, 0},
     {4, NPDU_MISMATCH, NO_DATA, UNCHANGED}, {NPDU_MISMATCH, UNCHANGED}, {NO_RF_INFO, NO_SERIAL}},
    /* Read with NPDU length 2: one payload octet. */
    {"L_Data.con with NPDU octet 0x12, 13 octets", 0,
     {0x2E, 0x00, 0xBC, 0xE0, 0x11, 0x05, 0x0A, 0x03, 0x12, 0x00, 0x80, 0x0C, 0x1A}, 13,
     {OK, 0x2E}, {OK, 0x1105, 0x0A03}, {OK, 0x080}, {1, 0, 1, 0, 0},
     {4, OK, {0x0C}, 1}, {OK, 0}, {NO_RF_INFO, NO_SERIAL}},
    {"KNX Data Security (APCI 0x3F1)", 0, {0x29, 0x00, 0xB0, 0x60, 0x11, 0x05, 0x11, 0x0A, 0x02, 0x03, 0xF1, 0x10}, 12,
     {OK, 0x29}, {OK, 0x1105, 0x110A}, {OK, 0x3F1}, {0, 0, 0, 0, 1},
     {4, NOT_GROUP_VALUE, NO_DATA, UNCHANGED}, {NOT_GROUP_VALUE, UNCHANGED}, {NO_RF_INFO, NO_SERIAL}},
    /* Control telegrams: APCI 0 (T_Connect) and 0x100 (T_Disconnect), and never a group telegram. */
    {"T_Connect", 0, {0x29, 0x00, 0xB0, 0x60, 0x11, 0x05, 0x11, 0x0A, 0x00, 0x80}, 10,
     {OK, 0x29}, {OK, 0x1105, 0x110A}, {OK, 0x000}, {0, 0, 0, 0, 0},
     {4, NOT_GROUP_VALUE, NO_DATA, UNCHANGED}, {NOT_GROUP_VALUE, UNCHANGED}, {NO_RF_INFO, NO_SERIAL}},
    {"T_Disconnect", 0, {0x29, 0x00, 0xB0, 0x60, 0x11, 0x05, 0x11, 0x0A, 0x00, 0x81}, 10,
     {OK, 0x29}, {OK, 0x1105, 0x110A}, {OK, 0x100}, {0, 0, 0, 0, 0},
     {4, NOT_GROUP_VALUE, NO_DATA, UNCHANGED}, {NOT_GROUP_VALUE, UNCHANGED}, {NO_RF_INFO, NO_SERIAL}},
    {"RF telegram with its serial number", 0, {RF_INFO, 0xAC, TO_1_2_3_VALUE_1}, 21,
     {OK, 0x29}, {OK, 0x1105, 0x0A03}, {OK, 0x080}, {1, 0, 1, 0, 0},
     {4, OK, {0x01}, 1}, {OK, 1}, {OK, {0x00, 0xFA, 0x12, 0x34, 0x56, 0x78}}},
    {"RF telegram with a domain address (control field 1 bit 4 set)", 0, {RF_INFO, 0xBC, TO_1_2_3_VALUE_1}, 21,
     {OK, 0x29}, {OK, 0x1105, 0x0A03}, {OK, 0x080}, {1, 0, 1, 0, 0},
     {4, OK, {0x01}, 1}, {OK, 1}, {DOMAIN_ADDRESS, NO_SERIAL}},
    {"system broadcast with another block than RF", 0, {0x29, 0x03, 0x03, 0x01, 0x00, 0xAC, TO_1_2_3_VALUE_1}, 14,
     {OK, 0x29}, {OK, 0x1105, 0x0A03}, {OK, 0x080}, {1, 0, 1, 0, 0},
     {4, OK, {0x01}, 1}, {OK, 1}, {NO_RF_BLOCK, NO_SERIAL}},
    {"too short for the fixed fields", 0, {0x29, 0x00, 0xBC, 0xE0, 0x11}, 5, {OK, 0x29}, ALL_FAIL(TOO_SHORT)},
    {"the single octet 0x29", 0, {0x29}, 1, {OK, 0x29}, ALL_FAIL(TOO_SHORT)},
    {"null telegram", 1, {GROUP_WRITE_1}, 11, {NULL_TELEGRAM, UNCHANGED}, ALL_FAIL(NULL_TELEGRAM)},
    {"length 0", 0, {GROUP_WRITE_1}, 0, {EMPTY_TELEGRAM, UNCHANGED}, ALL_FAIL(EMPTY_TELEGRAM)},
};

/* inspect_row pairs entry i with the row's answer i, so the order must be that of the enum. */
static const struct
{
    const char* name;
    /* Returns the answer itself, 0 or 1, and no status, so a bad telegram is answered with 0 and
       not through check_outcome. */
    int32_t (*answer)(const uint8_t* telegram, uint32_t length);
} predicates[PREDICATES] = {
    {"tarvo_ap_is_group", tarvo_ap_is_group},
    {"tarvo_ap_is_group_read", tarvo_ap_is_group_read},
    {"tarvo_ap_is_group_write", tarvo_ap_is_group_write},
    {"tarvo_ap_is_group_response", tarvo_ap_is_group_response},
    {"tarvo_ap_is_data_sec", tarvo_ap_is_data_sec},
};

/* Checks how a status call ended, the error callback calls it made and the text it recorded;
   the text of a code that did not fail is not looked at. */
static void check_outcome(int32_t result, outcome_t expected, const char* row, const char* inspector)
{
    /* The results are joined with &= and not &&, so a wrong code does not keep the callback count
       and the text from being checked as well. */
    int ok = CHECK_INT(result, expected.code);
    /* Goes by the actual result, not the expected one: a call that fails unexpectedly must still
       have reported itself exactly once. */
    ok &= CHECK_INT(callback_calls, result == TARVO_OK ? 0 : 1);
    if (expected.text != NULL)
        ok &= CHECK_STR(text_of(expected.code), expected.text);
    if (!ok)
        fprintf(stderr, "  %s: %s (text '%s')\n", row, inspector, text_of(result));
    /* Reset even after a failed check, so one stray report does not spoil the checks that follow. */
    callback_calls = 0;
}

/* fill is what the output held before the call, and it differs by output: 0xA5 for an octet,
   0xA5A5 for 16 bits, the capacity for a length, 1 for the bool. */
static void check_value(long actual, long expected, long fill, const char* row, const char* what)
{
    if (!CHECK_INT(actual, expected == UNCHANGED ? fill : expected))
        fprintf(stderr, "  %s: %s\n", row, what);
}

/* Fills every output with a known value, then sends each status call through check_outcome and its
   output through a comparison, so a failing call that writes anyway is noticed. The predicates
   come last, when the callback count is back at 0. */
static void inspect_row(const inspection_row* row)
{
    const uint8_t* telegram = row->null_telegram ? NULL : row->octets;
    const uint16_t fill16 = (uint16_t)(FILL << 8 | FILL);
    uint8_t message_code = FILL;
    uint16_t src = fill16;
    uint16_t dest = fill16;
    uint16_t apci = fill16;
    uint8_t data[4];
    /* Goes in as the capacity and comes out as the length of the data. */
    uint32_t data_length = row->data.capacity;
    /* A bool cannot hold FILL, so true stands for "not written"; the fill of 1 given to
       check_value below must match it. */
    bool compressed = true;
    uint8_t serial_number[6];
    size_t i;

    memset(data, FILL, sizeof data);
    memset(serial_number, FILL, sizeof serial_number);
    callback_calls = 0;

    check_outcome(tarvo_ap_get_message_code(telegram, row->length, &message_code), row->message_code.outcome, row->name,
                  "message code");
    check_value(message_code, row->message_code.value, FILL, row->name, "message code");
    check_outcome(tarvo_ap_get_src(telegram, row->length, &src), row->addresses.outcome, row->name, "source");
    check_value(src, row->addresses.src, fill16, row->name, "source");
    check_outcome(tarvo_ap_get_dest(telegram, row->length, &dest), row->addresses.outcome, row->name, "destination");
    check_value(dest, row->addresses.dest, fill16, row->name, "destination");
    check_outcome(tarvo_ap_get_apci(telegram, row->length, &apci), row->apci.outcome, row->name, "APCI");
    check_value(apci, row->apci.value, fill16, row->name, "APCI");

    check_outcome(tarvo_ap_get_group_data(telegram, row->length, data, &data_length), row->data.outcome, row->name,
                  "group data");
    check_value(data_length, row->data.length, (long)row->data.capacity, row->name, "group data length");
    /* With UNCHANGED the size is 0 and memcmp reports equality, so the value of a failing row
       plays no part. */
    if (!CHECK(memcmp(data, row->data.value, row->data.length == UNCHANGED ? 0 : (size_t)row->data.length) == 0))
        fprintf(stderr, "  %s: group data\n", row->name);
    /* After two octets of data, octets 2 and 3 must be untouched; after a failure all four, so an
       overflow may not leave a partial value behind. */
    for (i = row->data.length == UNCHANGED ? 0 : (size_t)row->data.length; i < sizeof data; ++i)
        if (!CHECK_INT(data[i], FILL))
            fprintf(stderr, "  %s: group data octet %u written\n", row->name, (unsigned)i);

    check_outcome(tarvo_ap_is_compressed_group_data(telegram, row->length, &compressed), row->compressed.outcome, row->name,
                  "compressed");
    check_value(compressed, row->compressed.value, 1, row->name, "compressed");

    check_outcome(tarvo_ap_get_serial_number(telegram, row->length, serial_number), row->serial_number.outcome, row->name,
                  "serial number");
    if (!CHECK(memcmp(serial_number, row->serial_number.value, sizeof serial_number) == 0))
        fprintf(stderr, "  %s: serial number\n", row->name);

    for (i = 0; i < PREDICATES; ++i)
    {
        if (!CHECK_INT(predicates[i].answer(telegram, row->length), row->predicates[i]))
            fprintf(stderr, "  %s: %s\n", row->name, predicates[i].name);
    }
    /* Every check_outcome above left the count at 0, so a count here can only come from the
       predicates, which must stay silent even for a null or empty telegram. */
    if (!CHECK_INT(callback_calls, 0))
        fprintf(stderr, "  %s: a predicate called the error callback\n", row->name);
    callback_calls = 0;
}

/* Every null output pointer alone is refused by the parameter's name (null_pointers.c); with
   every pointer null the first output checked is named. */

static void null_outputs(void)
{
    /* The telegram is null and its length 0 as well, yet the output is named: the output pointers
       are checked before the telegram. */
    const outcome_t refused = {TARVO_ERROR_NULL_POINTER, "tarvoAccess exception: Null Pointer: data"};
    callback_calls = 0;
    check_outcome(tarvo_ap_get_group_data(NULL, 0, NULL, NULL), refused, "every pointer null", "group data");
}

/* EMI1 to cEMI. */

typedef struct
{
    const char* name;
    int null_emi1;
    uint8_t emi1[MAX_OCTETS];
    uint32_t length;
    /* Both the size passed in and the length expected back when the conversion fails. */
    uint32_t capacity;
    outcome_t outcome;
    uint8_t cemi[MAX_OCTETS];
    uint32_t cemi_length; /* only on success */
} conversion_row;

/* An EMI1 L_Data request to 1/2/3 with the value 1: code, control field, source, destination,
   address type, hop count and length, TPCI/APCI. */
#define EMI1_GROUP_WRITE(code) code, 0xBC, 0x00, 0x00, 0x0A, 0x03, 0xE1, 0x00, 0x81
/* Two octets longer than the EMI1 form: a 00 for no additional information follows the code, and
   0xE1 is split into 0xE0 (address type and hop count) and the length 0x01. So 9 octets become 11. */
#define CEMI_GROUP_WRITE(code) code, 0x00, 0xBC, 0xE0, 0x00, 0x00, 0x0A, 0x03, 0x01, 0x00, 0x81
#define OVERFLOWING {0x1000, "tarvoAccess exception: Convert Telegram Buffer Overflow"}

/* Fields not named are zero, so null_emi1 is off and failing rows give no cemi. Capacity 11 is
   just enough and 10 overflows. The capacity 0 row carries the invalid code 0x10 on purpose:
   EMPTY_TELEGRAM shows that the capacity is checked before the code. */
static const conversion_row conversions[] = {
    {.name = "L_Data.req",
     .emi1 = {EMI1_GROUP_WRITE(0x11)}, .length = 9, .capacity = 11,
     .outcome = OK, .cemi = {CEMI_GROUP_WRITE(0x11)}, .cemi_length = 11},
    {.name = "0x49 with the link layer's meaning",
     .emi1 = {EMI1_GROUP_WRITE(0x49)}, .length = 9, .capacity = 32,
     .outcome = OK, .cemi = {CEMI_GROUP_WRITE(0x29)}, .cemi_length = 11},
    {.name = "a code that is no EMI1 code",
     .emi1 = {EMI1_GROUP_WRITE(0x10)}, .length = 9, .capacity = 32,
     .outcome = {TARVO_ERROR_LIBRARY, "Invalid argument: Invalid EMI1 code"}},
    {.name = "capacity one short",
     .emi1 = {EMI1_GROUP_WRITE(0x11)}, .length = 9, .capacity = 10, .outcome = OVERFLOWING},
    {.name = "capacity 0, before the conversion",
     .emi1 = {EMI1_GROUP_WRITE(0x10)}, .length = 9, .capacity = 0, .outcome = EMPTY_TELEGRAM},
    {.name = "null EMI1 telegram",
     .null_emi1 = 1, .emi1 = {EMI1_GROUP_WRITE(0x11)}, .length = 9, .capacity = 32, .outcome = NULL_TELEGRAM},
    {.name = "EMI1 length 0",
     .emi1 = {EMI1_GROUP_WRITE(0x11)}, .length = 0, .capacity = 32, .outcome = EMPTY_TELEGRAM},
};

static void convert_row(const conversion_row* row)
{
    uint8_t cemi[MAX_OCTETS];
    uint32_t cemi_length = row->capacity;
    int32_t result;
    memset(cemi, FILL, sizeof cemi);
    result = tarvo_utils_emi1_to_cemi(row->null_emi1 ? NULL : row->emi1, row->length, cemi, &cemi_length);
    check_outcome(result, row->outcome, row->name, "tarvo_utils_emi1_to_cemi");
    /* Branches on the actual result; if it is not the expected one, check_outcome has already said
       so. */
    if (result == TARVO_OK)
    {
        if (!CHECK_INT(cemi_length, row->cemi_length) || !CHECK(memcmp(cemi, row->cemi, row->cemi_length) == 0))
            fprintf(stderr, "  %s: the cEMI telegram\n", row->name);
        /* Nothing may be written behind the telegram: after 11 octets the remaining 21 still hold
           FILL. */
        CHECK(host_bytes_all(cemi + row->cemi_length, sizeof cemi - row->cemi_length, FILL));
    }
    else if (!CHECK_INT(cemi_length, row->capacity) || !CHECK(host_bytes_all(cemi, sizeof cemi, FILL)))
    {
        fprintf(stderr, "  %s: written on failure\n", row->name);
    }
}

/* Makes one output pointer null at a time, with a valid telegram and ample room, so the null
   pointer is the only reason to refuse. The calls bypass check_outcome, so their reports add up to
   the 2 checked at the end. */
static void conversions_refuse_null_outputs(void)
{
    static const uint8_t emi1[] = {EMI1_GROUP_WRITE(0x11)};
    uint8_t cemi[16];
    uint32_t cemi_length = sizeof cemi;
    callback_calls = 0;
    memset(cemi, FILL, sizeof cemi);
    CHECK_INT(tarvo_utils_emi1_to_cemi(emi1, sizeof emi1, NULL, &cemi_length), TARVO_ERROR_NULL_POINTER);
    CHECK_STR(text_of(TARVO_ERROR_NULL_POINTER), "tarvoAccess exception: Null Pointer: cemi");
    /* The refused call must leave the caller's capacity of 16 as it was. */
    CHECK_INT(cemi_length, sizeof cemi);
    CHECK_INT(tarvo_utils_emi1_to_cemi(emi1, sizeof emi1, cemi, NULL), TARVO_ERROR_NULL_POINTER);
    CHECK_STR(text_of(TARVO_ERROR_NULL_POINTER), "tarvoAccess exception: Null Pointer: cemi_length");
    CHECK(host_bytes_all(cemi, sizeof cemi, FILL));
    CHECK_INT(callback_calls, 2);
    callback_calls = 0;
}

int main(void)
{
    size_t i;
    /* Must come before the first row, since check_outcome expects one report for each failed call. */
    tarvo_register_error_callback(count_call, NULL);
    for (i = 0; i < sizeof rows / sizeof rows[0]; ++i)
        inspect_row(&rows[i]);
    null_outputs();
    for (i = 0; i < sizeof conversions / sizeof conversions[0]; ++i)
        convert_row(&conversions[i]);
    conversions_refuse_null_outputs();
    tarvo_register_error_callback(NULL, NULL);
    return host_check_result();
}
