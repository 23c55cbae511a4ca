#pragma once

#include <functional>

class VanticServicePort;

namespace tarvo::moduleconfig {

class ModuleConfig;

/// What every operation of the module configuration on the bus runs around its own steps, one
/// row per operation:
/// 1. the service port looked up by the stored handle (tarvo::access::AccessPortException 8
///    for none);
/// 2. its connection-oriented flag and maximum APDU length remembered, connection-oriented
///    mode switched on;
/// 3. the maximum APDU length set to ApduLength, where the row says so;
/// 4. where the row says so, the module identified and validated, or with the allow-all flag
///    set accepted, an unidentified one then in state 2 where the row says so
///    (ModuleConfig::identify);
/// 5. after an identification, the OEM production version of a module of the OEM-capable
///    model read afresh, 0 for any other device (ModuleConfig::refreshOemProductionVersion),
///    so that the operation chooses its path for the module it addresses;
/// 6. the operation's own steps, which return 0 or the code of the facade operation that
///    failed (recorded by the facade);
/// 7. when the steps returned 0, the settings the row names restored.
/// A NoAnswerException of steps 4 to 6, a facade operation that the module did not answer,
/// ends the frame with its code (recorded by the facade) as a returned one. A failure, returned
/// or thrown, restores nothing: the service port keeps the settings of steps 2 and 3.
/// Steps 4 to 6 run as one operation of the facade (VanticServicePort::Operation), which fails
/// as the facade's operations do when the service port cannot serve (8194, 8195, 8 or 0x1002,
/// thrown): a release of the service port cancels them and waits for their end before the
/// kernel manager goes.
class OperationFrame
{
public:
    OperationFrame() = delete;

    enum class Operation
    {
        ReadConfig,
        WriteConfig,
        WriteAuthKey,
        ReadFdskLock,
        LockFdskWrite,
        IsOemProdSupported,
        WriteAuthKeyOemProd
    };

    enum class Restore
    {
        Nothing,
        ConnectionOriented,
        ConnectionOrientedAndApduLength
    };

    struct Row
    {
        Operation operation;
        bool identifies;
        /// With the allow-all flag, an unidentified device becomes accepted (state 2).
        bool acceptsUnidentified;
        bool setsApduLength;
        Restore restore;
    };

    /// The maximum APDU length of the operations that set one.
    static constexpr unsigned int ApduLength = 50;

    static const Row& row(Operation operation);

    using Steps = std::function<int(VanticServicePort& port)>;
    /// The frame of the operation around the steps; 0 or the steps' code. Failures of the frame
    /// and of the steps that are thrown propagate.
    static int run(ModuleConfig& config, Operation operation, const Steps& steps);

private:
    /// Steps 4 to 6; a NoAnswerException becomes its code.
    static int identifyAndRun(ModuleConfig& config, const Row& frame, VanticServicePort& port, const Steps& steps);

    static const Row Rows[];
};

} // namespace tarvo::moduleconfig
