#pragma once

#include "frame/AbstractProtocolFrame.h"
#include "frame/Buffer.h"
#include "tarvo_export.h"

#include <cstddef>
#include <memory>
#include <string>

namespace tarvo::utility {
class PropertyCollection;
}

namespace tarvo::frame::knx {

class LPDU;

/// The KNX frame of this namespace that a telegram name stands for, built from a property
/// collection.
///
/// A telegram name is the name of the frame class built for it ("PropertyValueRead" builds a
/// PropertyValueRead); TelegramMap numbers the names. A build starts from the class's default
/// frame and takes each field key of the class's decoded form in its order ("apci" never), every
/// one of them optional: a key that is absent or holds an empty value leaves its field at the
/// default; any other value is written as fromPropertyCollection writes it (a number converted to
/// the unsigned 8-, 16- or 32-bit type of the field's width, whose low bits the field keeps; a
/// byte field from exactly a byte vector). The first failing key ends the build with its
/// exception (Poco::RangeException, SyntaxException, BadCastException, InvalidAccessException,
/// BufferTooSmallException), and no later key is looked up. The collection is only read.
///
/// Returns the new frame, in one allocation with the pointer's control block; an empty pointer,
/// and no error, for a name that TelegramMap does not know.
TARVO_EXPORT std::shared_ptr<AbstractProtocolFrame> factory(const std::string& name,
                                                            const utility::PropertyCollection& collection);

/// The frame that factory() builds, as a buffer that owns a copy of its octets, or an empty
/// buffer (size 0) for a name that TelegramMap does not know. The frame itself is released
/// before the call returns.
TARVO_EXPORT Buffer factoryBuffer(const std::string& name, const utility::PropertyCollection& collection);

/// The table behind factory(): one builder per telegram.
class TelegramFactory
{
public:
    using Build = std::shared_ptr<AbstractProtocolFrame> (*)(const utility::PropertyCollection& collection);

    /// One telegram: its name and its builder.
    struct Builder
    {
        const char* name;
        Build build;
    };

    /// Every telegram in the order of its number (row i has number i + 1).
    static const Builder* builders();
    static std::size_t builderCount();
};

/// Applies the link keys to the frame, in this order, each skipped when absent or empty:
/// "MessageCode" (8 bits), "AdditionalInfo" (exactly a byte vector; the fields behind it move
/// along), "Source", "Destination" (16 bits each), "FrameTypeFlag", "RepeatFlag",
/// "SystemBroadcastFlag", "Priority", "AcknowledgeRequestFlag", "ConfirmFlag" (control field 1),
/// "DestinationAddressType", "HopCount", "ExtendedFrameFormat" (control field 2), the control
/// fields' keys 8 bits each of which the field keeps its low bits. "SystemBroadcastFlag" is 1 when
/// absent, so that bit is always written. Nothing is caught: a failure leaves the keys before it
/// written. More than 255 octets of additional information fail with Poco::RangeException, and
/// the frame is left as it was from octet 1 on.
TARVO_EXPORT void createTelegram_LL(LPDU& frame, const utility::PropertyCollection& collection);

/// createTelegram_LL, then the transport service of that name: "DataGroup", "DataTagGroup",
/// "DataBroadcast", "DataSystemBroadcast", "DataIndividual", "DataConnected", "Connect",
/// "Disconnect", "Ack" or "Nack". Its TPCI pattern goes into the transport control octet (the
/// numbered ones with the low 4 bits of "SeqNo", 0 when absent), then the destination address
/// type, system-broadcast flag and destination that the service fixes. "SeqNo" is read for every
/// name; any other name writes nothing beyond the link keys.
TARVO_EXPORT void createTelegram_TL(LPDU& frame, const std::string& service,
                                    const utility::PropertyCollection& collection);

/// createTelegram_LL, then the telegram of that name from the same collection as the frame's
/// APDU (LPDU::setAPDU): bits 1-0 of the transport control octet and the octets behind it, the
/// NPDU length counting them; TPCI bits 7-2 stay as they were. An unknown name leaves the frame
/// ending with its transport control octet, NPDU length 0. A telegram of one octet fails with
/// BufferTooSmallException, one of more than 256 octets with Poco::RangeException, one beyond the
/// frame's capacity with OutOfBoundsException, each after the link keys and before the APDU is
/// touched.
TARVO_EXPORT void createTelegram_AL(LPDU& frame, const std::string& telegram,
                                    const utility::PropertyCollection& collection);

} // namespace tarvo::frame::knx
