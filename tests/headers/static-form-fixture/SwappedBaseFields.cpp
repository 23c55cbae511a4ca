// A DIB view whose first two fields are the DIB's, swapped: the test static_form_checks_base_fields
// passes only when its compile fails with FrameView's message for that mistake. In the DIB's order
// (structure length first) the view compiles.
#include "frame/knxnetip/DIB.h"

namespace fixture {

using namespace tarvo::frame;
using namespace tarvo::frame::knxnetip;

class SwappedDIB final : public FrameView<SwappedDIB, DIB>
{
public:
    static constexpr FieldDescriptor Status = u8("status", 2);
    static constexpr FieldDescriptor Fields[] = {DescriptionTypeCode, StructureLength, DescriptionData, Status};
    static constexpr std::size_t StaticFormFrom = DIB::Descriptor.fieldCount;
    static constexpr FrameDescriptor Descriptor = frameDescriptor("SwappedDIB", Protocol, ApciForm::None, 0, 3, Fields);
};

void make()
{
    const SwappedDIB dib;
    static_cast<void>(dib);
}

} // namespace fixture
