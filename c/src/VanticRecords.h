#pragma once

#include "tarvo_ap.h"
#include "utility/PropertyCollection.h"

#include <cstddef>
#include <vector>

namespace tarvo::access {
class TunnelingPort;
}

/// The C records of the interface enumerations, filled from what the port enumerators found.
///
/// Every record list follows one shape (fill): nothing found gives count 0 and leaves the array
/// as it was; otherwise the first min(found, capacity) records are filled in the order found and
/// count becomes their number; a capacity below the number found is logged as a warning on
/// "tarvo.vantic.access", not failed. A failure while filling passes on with count unchanged.
class VanticRecords
{
public:
    VanticRecords() = delete;

    /// Refuses a null count, and a null array while the capacity is above 0, with the C
    /// boundary's null code (TARVO_ERROR_NULL_POINTER).
    static void checkArray(const void* records, const unsigned int* count);

    /// One record list: the array checked (checkArray), enumerate(found) run into a local list,
    /// then fill.
    template <typename Record, typename Enumerate, typename FillOne>
    static void list(Record* records, unsigned int* count, Enumerate&& enumerate, FillOne&& fillOne)
    {
        checkArray(records, count);
        std::vector<tarvo::utility::PropertyCollection> found;
        enumerate(found);
        fill(found, records, count, fillOne);
    }

    /// The common shape over the entries found: fillOne(record, entry) for each one kept.
    template <typename Record, typename FillOne>
    static void fill(const std::vector<tarvo::utility::PropertyCollection>& found, Record* records,
                     unsigned int* count, FillOne&& fillOne)
    {
        if (found.empty())
        {
            *count = 0;
            return;
        }
        const unsigned int kept = keptOf(found.size(), *count);
        for (unsigned int i = 0; i < kept; ++i)
            fillOne(records[i], found[i]);
        *count = kept;
    }

    /// A USB interface from its enumeration entry, through a port that is not opened: with
    /// details its individual address (0 when that read fails) and media types, without them
    /// both 0; always the index, vendor and product id.
    static void fillUsbDevice(usb_dev_t& record, const tarvo::utility::PropertyCollection& entry, bool readDetails);
    /// A tunnelling server from the properties of a port that is not open.
    static void fillTunnelingDevice(ip_tunn_dev_t& record, tarvo::access::TunnelingPort& port);
    /// A tunnelling server from its enumeration entry, through a port that is not opened.
    static void fillTunnelingDevice(ip_tunn_dev_t& record, const tarvo::utility::PropertyCollection& entry);
    /// A routing group from its enumeration entry; a missing or empty value fails with the
    /// conversion error of its value.
    static void fillRoutingInfo(ip_rout_info_t& record, const tarvo::utility::PropertyCollection& entry);

private:
    /// min(found, capacity), with the warning when the capacity is the smaller.
    static unsigned int keptOf(std::size_t found, unsigned int capacity);
};
