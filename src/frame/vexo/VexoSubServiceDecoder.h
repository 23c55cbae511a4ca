#pragma once

#include "tarvo_export.h"

#include <cstdint>
#include <vector>

namespace tarvo::utility {
class PropertyCollection;
}

namespace tarvo::frame::vexo {

/// Decodes the data part of a Vexo service frame (the octets behind its 6-octet head) into
/// numbered keys at the top level of collection: "#_item", "#_dp" or "#_byte" with the number
/// of items, then each item's decoded form under "<n>_item." or "<n>_dp." (with the texts of the
/// description tables for its codes) and each parameter byte under "<n>_byte"; each item key
/// carries a "description" meta entry ("1. Item", "1. Datapoint", "1. Byte"). Responses without
/// items, and the set responses, give "error_code"; a datapoint-value request gives "filter".
/// A sub service outside the decoded ones writes nothing.
///
/// Item keys that the collection already holds keep their values. Nothing is caught: a failure
/// (BufferTooSmallException for an item that lacks its fixed part, OutOfBoundsException for a
/// length past the end or missing octets) leaves with the keys written before it in place.
/// The data is copied once; every item is a view into that copy. Client keys never show.
TARVO_EXPORT void decodeVexoSubService(utility::PropertyCollection& collection, std::uint8_t subService, std::uint16_t startItem,
                          std::uint16_t numberOfItems, const std::vector<std::uint8_t>& data);

} // namespace tarvo::frame::vexo
