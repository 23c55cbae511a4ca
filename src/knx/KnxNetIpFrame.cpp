/*
 * Couples a header to a body that it only points at: setBody() appends the body after the header
 * and copies its service type and size across, while prepareWrite() refreshes the size alone.
 */
#include "knx/KnxNetIpFrame.h"

#include "knx/KnxNetIpBody.h"

namespace tarvo {
namespace knx {

KnxNetIpFrame::KnxNetIpFrame()
{
    addFormatter(&header_);
}

KnxNetIpFrame::~KnxNetIpFrame() = default;

bool KnxNetIpFrame::isValid() const
{
    // The null test comes first because the later terms and the return below dereference the body.
    if (body_ == nullptr || !header_.isValid() || !body_->isValid())
        return false;
    return header_.getServiceTypeId() == body_->getServiceTypeId() || !body_->shouldServiceTypeValidate();
}

void KnxNetIpFrame::setDefaults()
{
    if (body_ != nullptr)
        header_.setServiceTypeId(body_->getServiceTypeId());
    header_.setBodySize(bodySize());
}

void KnxNetIpFrame::setBody(KnxNetIpBody* body)
{
    body_ = body;
    addFormatter(body_);
    setDefaults();
}

void KnxNetIpFrame::prepareWrite()
{
    header_.setBodySize(bodySize());
}

std::uint64_t KnxNetIpFrame::bodySize() const
{
    return body_ != nullptr ? body_->size() : 0;
}

} // namespace knx
} // namespace tarvo
