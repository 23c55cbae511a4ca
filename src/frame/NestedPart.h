#pragma once

#include <string>

namespace tarvo::utility {
class PropertyCollection;
}

namespace tarvo::frame {

class Buffer;

/// The one step by which a frame's property form takes in a nested part (a header, a body, a
/// control field, an APDU): the part renders itself through its virtual toPropertyCollection
/// into a fresh collection, and every entry of that collection joins `target` as "prefix.key"
/// (PropertyCollection::join with an empty filter and no overwrite, so a key that `target`
/// already holds keeps its value; no metadata is carried over).
///
/// Exceptions of the rendering and of the join are dropped: the result is false when one was
/// thrown, true when the part was joined. A part that fails while it renders adds nothing.
bool joinNestedPart(utility::PropertyCollection& target, const std::string& prefix, const Buffer& part) noexcept;

} // namespace tarvo::frame
