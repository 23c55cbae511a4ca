#ifndef TARVO_DPT_H
#define TARVO_DPT_H

/*
 * Datapoint types of the C interface: descriptors of the KNX datapoint types and the
 * encoding and decoding of datapoint values of the main types 1 to 16.
 *
 * Encoders take a data buffer and an in/out length: on entry the buffer's capacity in bytes,
 * on success the encoded size in bits (the unit in which tarvo_ap_group_write and
 * tarvo_ap_group_response take a value's length, so both can be passed on unchanged). The
 * encoded octets stand at the start of the buffer; the rest of it is not touched. A buffer
 * smaller than the encoded octets fails with TARVO_ERROR_BUFFER_TOO_SMALL ("Datapoint Buffer
 * Overflow").
 *
 * Decoders take the data and its length in bytes, which must be the main type's octet count
 * (TARVO_ERROR_DATA_FORMAT, "Invalid data length", otherwise; a length of 0 too, and then the
 * data pointer is not read). The data is never written; the results are written only when
 * the whole decode has succeeded.
 *
 *   main type  1  2  3  4  5  6  7  8  9  10  11  12  13  14  15  16
 *   bits       1  2  4  8  8  8  16 16 16 24  24  32  32  32  32  112
 *   octets     1  1  1  1  1  1  2  2  2  3   3   4   4   4   4   14
 *
 * Every function returns 0 or the code of its failure (tarvo_error.h). On failure nothing of
 * the caller's memory is written: neither buffer and length of an encoder, nor the results of
 * a decoder, nor the descriptor record. A null pointer argument that a function would read or
 * write fails with TARVO_ERROR_NULL_POINTER; a null identifier or text fails with
 * TARVO_ERROR_UNKNOWN ("basic_string: construction from null is not valid").
 *
 * The functions keep no state and may be called from any number of threads at once.
 */

#include "tarvo_export.h"

#include <stdint.h>
#ifndef __cplusplus
#include <stdbool.h>
#endif

TARVO_C_BEGIN

/**
 * The descriptor of a datapoint type, 48 bytes:
 * - id (offset 0): the identifier, "DPT-" and the main number or "DPST-", main number, "-"
 *   and subnumber, zero bytes behind it; an identifier of 13 characters ("DPST-230-1000")
 *   fills the field without a terminating zero;
 * - name (offset 13): the name ("1.xxx" for a main type, "DPT_Switch" style for a subtype),
 *   cut to 30 characters, zero bytes behind a shorter one;
 * - reserved (offset 43): set to 0 when the name has 30 characters or more, so that name and
 *   reserved byte always read as a zero-terminated text; kept as the caller had it otherwise;
 * - size_in_bits (offset 44): the size of one encoded value in bits.
 */
typedef struct dpt_descriptor_t
{
    char id[13];
    char name[30];
    uint8_t reserved;
    uint32_t size_in_bits;
} dpt_descriptor_t;

/**
 * Fills the descriptor of the type with this identifier (matched exactly, case included); an
 * identifier that names no type, the empty one too, gives the descriptor of "DPT-1".
 */
TARVO_EXPORT int32_t tarvo_dpt_get_dpt_descriptor(const char* id, dpt_descriptor_t* descriptor);

/* Main type 1, boolean: 0 or 1; any octet but 0 decodes to true. */
TARVO_EXPORT int32_t tarvo_dpt_encode_dpt1(uint8_t* data, uint32_t* length, bool value);
TARVO_EXPORT int32_t tarvo_dpt_decode_dpt1(const uint8_t* data, uint32_t length, bool* value);

/* Main type 2, controlled boolean: control in bit 1, value in bit 0. */
TARVO_EXPORT int32_t tarvo_dpt_encode_dpt2(uint8_t* data, uint32_t* length, bool control, bool value);
TARVO_EXPORT int32_t tarvo_dpt_decode_dpt2(const uint8_t* data, uint32_t length, bool* control, bool* value);

/* Main type 3, controlled 3-bit step: control in bit 3, the step code's low 3 bits in bits 2-0. */
TARVO_EXPORT int32_t tarvo_dpt_encode_dpt3(uint8_t* data, uint32_t* length, bool control, uint8_t step_code);
TARVO_EXPORT int32_t tarvo_dpt_decode_dpt3(const uint8_t* data, uint32_t length, bool* control, uint8_t* step_code);

/* Main types 4 (character) and 5 (unsigned, not scaled): the octet as it is. */
TARVO_EXPORT int32_t tarvo_dpt_encode_dpt4(uint8_t* data, uint32_t* length, uint8_t character);
TARVO_EXPORT int32_t tarvo_dpt_decode_dpt4(const uint8_t* data, uint32_t length, uint8_t* character);
TARVO_EXPORT int32_t tarvo_dpt_encode_dpt5(uint8_t* data, uint32_t* length, uint8_t value);
TARVO_EXPORT int32_t tarvo_dpt_decode_dpt5(const uint8_t* data, uint32_t length, uint8_t* value);

/* Main type 6: a signed octet. Main types 7 and 8: 16 bits, most significant octet first. */
TARVO_EXPORT int32_t tarvo_dpt_encode_dpt6(uint8_t* data, uint32_t* length, int8_t value);
TARVO_EXPORT int32_t tarvo_dpt_decode_dpt6(const uint8_t* data, uint32_t length, int8_t* value);
TARVO_EXPORT int32_t tarvo_dpt_encode_dpt7(uint8_t* data, uint32_t* length, uint16_t value);
TARVO_EXPORT int32_t tarvo_dpt_decode_dpt7(const uint8_t* data, uint32_t length, uint16_t* value);
TARVO_EXPORT int32_t tarvo_dpt_encode_dpt8(uint8_t* data, uint32_t* length, int16_t value);
TARVO_EXPORT int32_t tarvo_dpt_decode_dpt8(const uint8_t* data, uint32_t length, int16_t* value);

/*
 * Main type 9, the KNX 2-octet float (0.01 * M * 2^E), high octet first: the nearest value,
 * rounded half away from zero. Values the float cannot hold (magnitudes from about
 * 670597.12 on), infinities and NaN fail with TARVO_ERROR_LIBRARY ("Value out of KNX float16
 * range"); so do the octets 0x7F 0xFF, which stand for invalid data, when decoded ("Invalid
 * KNX float value").
 */
TARVO_EXPORT int32_t tarvo_dpt_encode_dpt9(uint8_t* data, uint32_t* length, float value);
TARVO_EXPORT int32_t tarvo_dpt_decode_dpt9(const uint8_t* data, uint32_t length, float* value);

/*
 * Main type 10, time of day: the day of the week (1 Monday to 7 Sunday, 0 for none), hour,
 * minutes and seconds, each masked to its bits (3, 5, 6 and 6). The _local and _utc forms
 * encode the current local or UTC time.
 */
TARVO_EXPORT int32_t tarvo_dpt_encode_dpt10_local(uint8_t* data, uint32_t* length);
TARVO_EXPORT int32_t tarvo_dpt_encode_dpt10_utc(uint8_t* data, uint32_t* length);
TARVO_EXPORT int32_t tarvo_dpt_encode_dpt10(uint8_t* data, uint32_t* length, int day, int hour, int minutes, int seconds);
TARVO_EXPORT int32_t tarvo_dpt_decode_dpt10(const uint8_t* data, uint32_t length, int* day, int* hour, int* minutes,
                                            int* seconds);

/*
 * Main type 11, date. The year octet holds 0 to 99: 90 to 99 stand for 1990 to 1999, 0 to
 * 89 for 2000 to 2089. The _knx forms (and their second names tarvo_dpt_encode_dpt11 and
 * tarvo_dpt_decode_dpt11) take and give the year as carried, the _yyyy forms the year with
 * its century; a year outside 0 to 99 or 1990 to 2089 fails with TARVO_ERROR_RANGE. Day and
 * month are masked to 5 and 4 bits. The _local and _utc forms encode today's local or UTC
 * date, and fail with TARVO_ERROR_RANGE from the year 2090 on.
 */
TARVO_EXPORT int32_t tarvo_dpt_encode_dpt11_local(uint8_t* data, uint32_t* length);
TARVO_EXPORT int32_t tarvo_dpt_encode_dpt11_utc(uint8_t* data, uint32_t* length);
TARVO_EXPORT int32_t tarvo_dpt_encode_dpt11_knx(uint8_t* data, uint32_t* length, int year, int month, int day);
TARVO_EXPORT int32_t tarvo_dpt_encode_dpt11(uint8_t* data, uint32_t* length, int year, int month, int day);
TARVO_EXPORT int32_t tarvo_dpt_encode_dpt11_yyyy(uint8_t* data, uint32_t* length, int year, int month, int day);
TARVO_EXPORT int32_t tarvo_dpt_decode_dpt11_knx(const uint8_t* data, uint32_t length, int* year, int* month, int* day);
TARVO_EXPORT int32_t tarvo_dpt_decode_dpt11(const uint8_t* data, uint32_t length, int* year, int* month, int* day);
TARVO_EXPORT int32_t tarvo_dpt_decode_dpt11_yyyy(const uint8_t* data, uint32_t length, int* year, int* month, int* day);

/* Main types 12 and 13: 32 bits, most significant octet first. */
TARVO_EXPORT int32_t tarvo_dpt_encode_dpt12(uint8_t* data, uint32_t* length, uint32_t value);
TARVO_EXPORT int32_t tarvo_dpt_decode_dpt12(const uint8_t* data, uint32_t length, uint32_t* value);
TARVO_EXPORT int32_t tarvo_dpt_encode_dpt13(uint8_t* data, uint32_t* length, int32_t value);
TARVO_EXPORT int32_t tarvo_dpt_decode_dpt13(const uint8_t* data, uint32_t length, int32_t* value);

/* Main type 14: the bits of a single-precision float, most significant octet first. */
TARVO_EXPORT int32_t tarvo_dpt_encode_dpt14(uint8_t* data, uint32_t* length, float value);
TARVO_EXPORT int32_t tarvo_dpt_decode_dpt14(const uint8_t* data, uint32_t length, float* value);

/*
 * Main type 15, access data: the low 24 bits of the access code (its six 4-bit digits, D6
 * first), the error, permission, read-direction and encryption flags and the index (0 to 15,
 * masked). The decoder writes the index as a 32-bit value.
 */
TARVO_EXPORT int32_t tarvo_dpt_encode_dpt15(uint8_t* data, uint32_t* length, uint32_t access_code, bool error,
                                            bool permission, bool read_direction, bool encryption, uint8_t index);
TARVO_EXPORT int32_t tarvo_dpt_decode_dpt15(const uint8_t* data, uint32_t length, uint32_t* access_code, bool* error,
                                            bool* permission, bool* read_direction, bool* encryption, uint32_t* index);

/*
 * Main type 16, character string: at most 14 characters, copied as they are and filled up
 * with zero octets; a longer text fails with TARVO_ERROR_DATA_FORMAT. The decoder writes the
 * characters before the first zero octet and a terminating zero byte, so the text buffer
 * must hold 15 bytes; nothing else of it is touched.
 */
TARVO_EXPORT int32_t tarvo_dpt_encode_dpt16(uint8_t* data, uint32_t* length, const char* text);
TARVO_EXPORT int32_t tarvo_dpt_decode_dpt16(const uint8_t* data, uint32_t length, char* text);

TARVO_C_END

#endif /* TARVO_DPT_H */
