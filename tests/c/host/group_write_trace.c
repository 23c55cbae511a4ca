/* A group write as a C host sees it: on a mock port, with the packet trace and the event
   callback set, tarvo_ap_group_write shows as its exact cEMI octets, sent, and the open and
   the close bring events 1 to 4 in order. */
#include "tarvo_ap.h"
#include "tarvo_error.h"

#include "host_check.h"

#include <stddef.h>
#include <string.h>

#define MAX_TRACED 16
#define MAX_OCTETS 32
#define MAX_EVENTS 16

/* What the callbacks saw; open and close return only after their events were delivered, and
   the close after everything the port traced. */
struct traced
{
    uint8_t bytes[MAX_OCTETS];
    uint32_t length;
    int32_t direction;
};
static struct traced traced[MAX_TRACED];
static int traced_count;
static uint32_t events[MAX_EVENTS];
static int event_count;
static int32_t event_handle = -1;

static void trace(const uint8_t* bytes, uint32_t length, int32_t direction, void* user_data)
{
    (void)user_data;
    if (traced_count == MAX_TRACED || length > MAX_OCTETS)
        return;
    memcpy(traced[traced_count].bytes, bytes, length);
    traced[traced_count].length = length;
    traced[traced_count].direction = direction;
    ++traced_count;
}

static void on_event(int32_t ap, uint32_t event, void* user_data)
{
    (void)user_data;
    /* The life cycle only: property changes and telegram events come too. */
    if (event < 1 || event > 4 || event_count == MAX_EVENTS)
        return;
    event_handle = ap;
    events[event_count++] = event;
}

int main(void)
{
    /* L_Data.req from the cEMI defaults to 1/2/3: NPDU length 1, GroupValue_Write with 1 in
       the data bits of the APCI octet. */
    static const uint8_t expected[] = {0x11, 0x00, 0xBC, 0xE0, 0x00, 0x00, 0x0A, 0x03, 0x01, 0x00, 0x81};
    static const uint32_t expected_events[] = {1, 2, 3, 4};
    const uint8_t value = 1;
    int matching = 0;
    int i;

    const int32_t ap = tarvo_ap_create();
    CHECK(ap > 0);
    CHECK_INT(tarvo_set_event_callback(ap, on_event, NULL), TARVO_OK);
    CHECK_INT(tarvo_ap_set_packet_trace_callback(ap, trace, NULL), TARVO_OK);
    CHECK_INT(tarvo_ap_open_mock(ap), TARVO_OK);
    CHECK_INT(tarvo_ap_packet_trace_connect(ap), TARVO_OK);
    CHECK_INT(tarvo_ap_group_write(ap, 0x0A03, &value, 1), TARVO_OK);
    CHECK_INT(tarvo_ap_close(ap), TARVO_OK);

    for (i = 0; i < traced_count; ++i)
        if (traced[i].direction == 1 && traced[i].length == sizeof expected &&
            memcmp(traced[i].bytes, expected, sizeof expected) == 0)
            ++matching;
    CHECK_INT(matching, 1);
    CHECK_INT(event_count, 4);
    CHECK(memcmp(events, expected_events, sizeof expected_events) == 0);
    CHECK_INT(event_handle, ap);

    /* Closed: the group write fails and is recorded. */
    CHECK_INT(tarvo_ap_group_write(ap, 0x0A03, &value, 1), 0x1002);
    CHECK_INT(tarvo_ap_release(ap), 1);
    return host_check_result();
}
