#include "ProductionItem.h"

namespace tarvo::moduleconfig {

const std::array<ProductionItem, 5> ProductionItem::Items = {{
    {&mc_t::manufacturer_id, "manufacturer id", 12, MC_MANUFACTURER_ID_LENGTH},
    {&mc_t::manufacturer_data, "manufacturer data", 19, MC_MANUFACTURER_DATA_LENGTH},
    {&mc_t::order_info, "order information", 15, MC_ORDER_INFO_LENGTH},
    {&mc_t::hardware_type, "hardware type", 78, MC_HARDWARE_TYPE_LENGTH},
    {&mc_t::serial_number, "serial number", 11, MC_SERIAL_NUMBER_LENGTH},
}};

} // namespace tarvo::moduleconfig
