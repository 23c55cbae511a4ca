#pragma once

#include "knx/DeviceDescriptionBody.h"
#include "knx/Hpai.h"

namespace tarvo {
namespace knx {

/// Search response (0x0202): the server's control endpoint ahead of its description.
class SearchResponseBody : public DeviceDescriptionBody
{
public:
    static constexpr std::uint16_t ServiceType = 0x0202;

    SearchResponseBody();
    ~SearchResponseBody() override;

    Hpai& getHpai() { return hpai_; }
    const Hpai& getHpai() const { return hpai_; }

private:
    Hpai hpai_;
};

} // namespace knx
} // namespace tarvo
