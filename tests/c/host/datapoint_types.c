/* The datapoint-type functions as a C host calls them: the record's layout, a value encoded and
 * handed on with its length in bits, and decoded back. */
#include "tarvo_dpt.h"
#include "tarvo_error.h"

#include "host_check.h"

#include <stdbool.h>
#include <stddef.h>
#include <string.h>

/* Compares the descriptor's memory layout and the encoding of three datapoint types with fixed
   values. In the encoders, length goes in as the buffer's size in bytes and comes back as the
   encoded size in bits, whereas the decoders take bytes. The three functions share no state. */
static void descriptor_layout(void)
{
    dpt_descriptor_t descriptor;
    CHECK_INT(sizeof descriptor, 48);
    CHECK_INT(offsetof(dpt_descriptor_t, name), 13);
    CHECK_INT(offsetof(dpt_descriptor_t, reserved), 43);
    /* The name has 30 bytes, 13 to 42, then one reserved byte at 43; four bytes from 44 complete
       the 48. */
    CHECK_INT(offsetof(dpt_descriptor_t, size_in_bits), 44);

    /* The marker shows that the lookup leaves the reserved byte alone. */
    memset(&descriptor, 0x7E, sizeof descriptor);
    CHECK_INT(tarvo_dpt_get_dpt_descriptor("DPST-9-1", &descriptor), TARVO_OK);
    CHECK_STR(descriptor.id, "DPST-9-1");
    CHECK_STR(descriptor.name, "DPT_Value_Temp");
    CHECK_INT(descriptor.reserved, 0x7E);
    CHECK_INT(descriptor.size_in_bits, 16);
}

static void temperature_round_trip(void)
{
    uint8_t data[4] = {0, 0, 0xAA, 0xAA};
    uint32_t length = sizeof data;
    float back = 0;
    CHECK_INT(tarvo_dpt_encode_dpt9(data, &length, 21.0f), TARVO_OK);
    CHECK_INT(length, 16);
    /* 0x0C1A holds exponent 1 and mantissa 1050: 0.01 * 1050 * 2 = 21.0. */
    CHECK_INT(data[0], 0x0C);
    CHECK_INT(data[1], 0x1A);
    CHECK(host_bytes_all(data + 2, 2, 0xAA));
    CHECK_INT(tarvo_dpt_decode_dpt9(data, 2, &back), TARVO_OK);
    CHECK(back == 21.0f);
}

static void truth_values_and_text(void)
{
    uint8_t data[14];
    uint32_t length = 1;
    bool control = false;
    bool value = false;
    char text[15];
    CHECK_INT(tarvo_dpt_encode_dpt2(data, &length, true, false), TARVO_OK);
    CHECK_INT(length, 2);
    /* Control is bit 1 and the value bit 0, so true and false give 0x02. */
    CHECK_INT(data[0], 0x02);
    CHECK_INT(tarvo_dpt_decode_dpt2(data, 1, &control, &value), TARVO_OK);
    CHECK(control);
    CHECK(!value);

    length = sizeof data;
    CHECK_INT(tarvo_dpt_encode_dpt16(data, &length, "KNX is OK"), TARVO_OK);
    /* The field is 14 bytes, 112 bits, however short the text. */
    CHECK_INT(length, 112);
    CHECK_INT(tarvo_dpt_decode_dpt16(data, sizeof data, text), TARVO_OK);
    CHECK_STR(text, "KNX is OK");
    /* One byte short of the fixed field, so even three characters are refused. */
    length = 13;
    CHECK_INT(tarvo_dpt_encode_dpt16(data, &length, "KNX"), TARVO_ERROR_BUFFER_TOO_SMALL);
    CHECK_INT(length, 13);
}

int main(void)
{
    descriptor_layout();
    temperature_round_trip();
    truth_values_and_text();
    return host_check_result();
}
