/*
 * Keeps the TPCI/APCI in step with an exchangeable PDU. Writing copies the PDU's APCI into the
 * TPCI/APCI; reading copies only the data bits of a short APCI back. The PDU's own APCI does not
 * change on a read, so the fitting PDU has to be set first, and isValid() shows a mismatch.
 */
#include "knx/emi2/GenericTDataFrame.h"

#include <Poco/Bugcheck.h>

namespace tarvo {
namespace knx {
namespace emi2 {

GenericTDataFrame::GenericTDataFrame() : pdu_(std::make_shared<Abstract_A_PDU>())
{
    addFormatter(&control_);
    addFormatter(&src_);
    addFormatter(&dest_);
    addFormatter(&atNpciLength_);
    addFormatter(&tpciApci_);
    addFormatter(pdu_.get());
}

GenericTDataFrame::~GenericTDataFrame() = default;

bool GenericTDataFrame::isValid() const
{
    return pdu_ != nullptr && BaseTelegramFormatter::isValid() && pdu_->getApci() == tpciApci_.getApci();
}

void GenericTDataFrame::setAPDUFormatter(std::shared_ptr<Abstract_A_PDU> pdu)
{
    poco_check_ptr(pdu.get());
    // Unregistered before the assignment below, which may destroy the old PDU.
    removeFormatter(pdu_.get());
    pdu_ = std::move(pdu);
    addFormatter(pdu_.get());
}

void GenericTDataFrame::applyPduApci()
{
    tpciApci_.setApci(pdu_->getApci());
    if (tpciApci_.isShortApci())
        tpciApci_.setApciData(pdu_->getApciData());
}

void GenericTDataFrame::setDefaults()
{
    if (pdu_)
        applyPduApci();
}

void GenericTDataFrame::postRead()
{
    BaseTelegramFormatter::postRead();
    if (tpciApci_.isShortApci())
        pdu_->setApciData(tpciApci_.getApciData());
}

void GenericTDataFrame::prepareWrite()
{
    BaseTelegramFormatter::prepareWrite();
    applyPduApci();
    // One octet is added to the PDU's size: 14 octets give 15, the largest length that passes, and
    // 15 octets throw.
    const std::uint64_t length = pdu_->size() + 1;
    emi1::AtNpciLength::validateNpduLength(length);
    atNpciLength_.setNpuLength(static_cast<std::uint8_t>(length));
}

} // namespace emi2
} // namespace knx
} // namespace tarvo
