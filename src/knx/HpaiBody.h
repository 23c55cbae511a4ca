#pragma once

#include "knx/Hpai.h"
#include "knx/KnxNetIpBody.h"

namespace tarvo {
namespace knx {

/// A body that is one endpoint: the search and description requests.
class HpaiBody : public KnxNetIpBody
{
public:
    explicit HpaiBody(std::uint16_t serviceTypeId);
    ~HpaiBody() override;

    Hpai& getHpai() { return hpai_; }
    const Hpai& getHpai() const { return hpai_; }

private:
    Hpai hpai_;
};

} // namespace knx
} // namespace tarvo
