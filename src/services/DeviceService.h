#pragma once

#include "services/Service.h"

namespace tarvo::services {

/// The base of every point-to-point service: its telegrams go to one device, given by
/// "input.IndividualAddress", connectionless (T_Data_Individual) or, with
/// "input.ConnectionOriented", over a transport connection (T_Data_Connected), with
/// "input.MaxApduLength" as the usable APDU length. Run on its own it does nothing.
class DeviceService : public Service
{
public:
    static const std::string& ServiceTypeLabel;
    static const std::string& IndividualAddress_In;
    static const std::string& ConnectionOriented_In;
    static const std::string& MaxApduLength_In;

    static constexpr unsigned short DefaultIndividualAddress = 0x1101;
    static constexpr unsigned short MinApduLength = 15;
    static constexpr unsigned short MaxApduLength = 254;

    TARVO_DECLARE_SERVICE_CONSTRUCTORS(DeviceService);

    void setIndividualAddress(unsigned short address);
    /// "input.IndividualAddress" read by extractIndividualAddress (8192 when it holds no address).
    unsigned short getIndividualAddress() const;
    void setConnectionOriented(bool on);
    bool isConnectionOriented() const;
    void setMaxApduLength(unsigned short length);
    unsigned short getMaxApduLength() const;
    /// The APDU length a telegram may fill: "input.MaxApduLength" less the chain's offset.
    unsigned short getAvailableApduLength() const;
    /// The address; InvalidInputParameterException "input.IndividualAddress" (8197) for 0.
    unsigned short validateIndividualAddress() const;

    /// The base's preparation, then T_Data_Connected or T_Data_Individual, broadcast flag 1,
    /// the input address as destination, system priority.
    void setTelegramInputs(knx::cemi::Frame& frame) override;

    /// Sends T_Disconnect to "input.IndividualAddress" (the telegram filled by
    /// setTelegramInputs); the DisconnectedException that ends it normally is swallowed, any
    /// other error passes.
    void closeTransportLayerConnection();

protected:
    /// Address not 0, "input.MaxApduLength" within 15 to 254 (8197 otherwise).
    void validateInputsImpl() override;

private:
    void setProperties();
};

} // namespace tarvo::services
