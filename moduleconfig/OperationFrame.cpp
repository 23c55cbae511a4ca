/*
 * Runs the steps of a bus operation between preparing the service port and putting its settings
 * back. run takes the operation's row from Rows, changes the port accordingly and hands over to
 * identifyAndRun, which identifies the device before the steps where the row asks for it. A module
 * that does not answer comes back as a result code, while other exceptions pass through run to the
 * caller. The earlier settings live only in locals of run, so each run restores what it found
 * itself.
 */
#include "OperationFrame.h"

#include "ModuleConfig.h"
#include "NoAnswerException.h"
#include "VanticServicePort.h"
#include "VanticServicePortHolder.h"

#include <Poco/Bugcheck.h>

#include <algorithm>
#include <iterator>

namespace tarvo::moduleconfig {

using R = OperationFrame::Restore;

// operation, identifies, accepts unidentified with allow-all, APDU length 50, restored
const OperationFrame::Row OperationFrame::Rows[] = {
    {Operation::ReadConfig, true, true, true, R::ConnectionOriented},
    {Operation::WriteConfig, true, true, true, R::ConnectionOrientedAndApduLength},
    {Operation::WriteAuthKey, true, false, false, R::Nothing},
    {Operation::ReadFdskLock, false, false, false, R::Nothing},
    {Operation::LockFdskWrite, false, false, true, R::ConnectionOrientedAndApduLength},
    {Operation::IsOemProdSupported, true, true, true, R::ConnectionOrientedAndApduLength},
    {Operation::WriteAuthKeyOemProd, true, true, true, R::ConnectionOrientedAndApduLength},
};

const OperationFrame::Row& OperationFrame::row(Operation operation)
{
    const auto found = std::find_if(std::begin(Rows), std::end(Rows),
                                    [operation](const Row& row) { return row.operation == operation; });
    // A new Operation needs its own row in Rows: without one the assertion throws here, before the
    // end iterator is dereferenced.
    poco_assert(found != std::end(Rows));
    return *found;
}

int OperationFrame::identifyAndRun(ModuleConfig& config, const Row& frame, VanticServicePort& port,
                                   const Steps& steps)
{
    try
    {
        if (frame.identifies)
        {
            // The order matters: the version is refreshed for the device that identify has just
            // found, and the steps then rely on both results.
            config.identify(port, frame.acceptsUnidentified);
            config.refreshOemProductionVersion(port);
        }
        return steps(port);
    }
    catch (const NoAnswerException& failure)
    {
        // The facade has recorded it.
        return failure.code();
    }
}

int OperationFrame::run(ModuleConfig& config, Operation operation, const Steps& steps)
{
    const Row& frame = row(operation);
    const std::shared_ptr<VanticServicePort> port = VanticServicePortHolder::lookup(config.getServicePort());

    // Both settings are read before either is changed, because these are the values written back
    // at the end.
    const bool connectionOriented = port->isConnectionOriented();
    unsigned int apduLength = 0;
    port->getMaxApduLength(&apduLength);
    if (!connectionOriented)
        port->setConnectionOriented(true);
    if (frame.setsApduLength)
        port->setMaxApduLength(ApduLength);

    int code = 0;
    {
        // The identification and the steps are one operation of the facade, with theirs inside
        // it: a release cancels it and waits for its end before the kernel manager goes.
        const VanticServicePort::Operation operation(*port);
        code = identifyAndRun(config, frame, *port, steps);
    }
    if (code != 0)
        return code;

    // The facade operation has ended with the block above, so the settings are put back outside
    // it.
    if (frame.restore != Restore::Nothing)
        port->setConnectionOriented(connectionOriented);
    if (frame.restore == Restore::ConnectionOrientedAndApduLength)
        port->setMaxApduLength(apduLength);
    return 0;
}

} // namespace tarvo::moduleconfig
