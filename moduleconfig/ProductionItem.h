#pragma once

#include "tarvo_mc.h"

#include <array>
#include <cstdint>

namespace tarvo::moduleconfig {

/// One production item of a module: its buffer in the caller's mc_t, where the plain path
/// keeps it, a property of the device object (one element at start index 1), and its number in
/// the OEM production object (procedures::OemProduction).
struct ProductionItem
{
    uint8_t* mc_t::*field;
    const char* name;
    std::uint8_t propertyId;
    std::uint32_t length;
    std::uint8_t oemItem;

    /// The items in the order of mc_t, which is the order they are read and written in.
    static const std::array<ProductionItem, 5> Items;
    /// The FDSK, the last field of mc_t: written after the items and never read. The plain path
    /// writes it through the security object (FdskFunction), so its property id is 0.
    static const ProductionItem Fdsk;

    /// The item of an OEM item number, null for none.
    static const ProductionItem* ofOemItem(std::uint16_t oemItem);

    /// The item's buffer in the record (null: skipped).
    uint8_t* in(const mc_t& record) const { return record.*field; }
};

} // namespace tarvo::moduleconfig
