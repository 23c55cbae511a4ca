#pragma once

#include "frame/FrameView.h"

namespace tarvo::frame::knx {

/// Fields of the authorisation and key frames. The key is shown by no decoded form:
/// it appears as "********" and its octets as zero in "frame.data".
template <class Derived>
class AuthorizationFrame : public FrameView<Derived>
{
public:
    static constexpr FieldSpec Level = u8("level", 2);
    static constexpr FieldSpec Key = secret("key", 3, 32);
    static constexpr FieldSpec KeyFields[] = {Key};
    static constexpr FieldSpec LevelFields[] = {Level};
    static constexpr FieldSpec LevelKeyFields[] = {Level, Key};

    using FrameView<Derived>::FrameView;
};

} // namespace tarvo::frame::knx
