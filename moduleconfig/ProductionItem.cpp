/*
 * Holds the table that ties each production buffer of mc_t to its property, length and OEM item
 * number, and finds an entry by that number.
 */
#include "ProductionItem.h"

namespace tarvo::moduleconfig {

const std::array<ProductionItem, 5> ProductionItem::Items = {{
    {&mc_t::manufacturer_id, "manufacturer id", 12, MC_MANUFACTURER_ID_LENGTH, 4},
    {&mc_t::manufacturer_data, "manufacturer data", 19, MC_MANUFACTURER_DATA_LENGTH, 5},
    {&mc_t::order_info, "order information", 15, MC_ORDER_INFO_LENGTH, 6},
    {&mc_t::hardware_type, "hardware type", 78, MC_HARDWARE_TYPE_LENGTH, 3},
    {&mc_t::serial_number, "serial number", 11, MC_SERIAL_NUMBER_LENGTH, 2},
}};

const ProductionItem ProductionItem::Fdsk = {&mc_t::fdsk, "FDSK", 0, MC_FDSK_LENGTH, 1};

const ProductionItem* ProductionItem::ofOemItem(std::uint16_t oemItem)
{
    // The FDSK is not part of Items, so it is compared separately: 1 gives Fdsk, 2 the serial
    // number, 7 null.
    if (Fdsk.oemItem == oemItem)
        return &Fdsk;
    for (const ProductionItem& item : Items)
        if (item.oemItem == oemItem)
            return &item;
    return nullptr;
}

} // namespace tarvo::moduleconfig
