/*
 * Drives the run of a service through fixed steps: prepare, validate, run, complete. Derived
 * classes fill in the Impl methods, while this class records errors, sends the signals and
 * maintains the running flag. Inputs, outputs and run state all live in one property collection,
 * told apart by key prefix, which lets inputs be carried from one service to another. Bus access
 * goes through a shared port that must be set before it is used.
 */
#include "services/Service.h"

#include "access/core/KnxPort.h"
#include "knx/cemi/Frame.h"
#include "services/ServicePort.h"
#include "services/ServicesException.h"
#include "stack/core/KnxStack.h"
#include "utility/Lasting.h"

#include <Poco/Exception.h>
#include <Poco/Types.h>

namespace tarvo::services {

namespace {

// Stands in for an exception code of 0, which as an error code would read as no error.
constexpr int kUnspecifiedError = 8192;
constexpr long kWriteCompletePause = 500;

/// Runs one step of the sequence; a Poco::Exception is recorded and thrown on unchanged.
template <typename Step, typename Record>
auto recorded(Step step, Record record) -> decltype(step())
{
    // Exceptions not derived from Poco::Exception pass through without being recorded.
    try
    {
        return step();
    }
    catch (const Poco::Exception& e)
    {
        record(e);
        throw;
    }
}

} // namespace

const std::string& Service::ServiceTypeLabel = utility::lastingText("Service");
const std::string& Service::InputPrefix = utility::lastingText("input.");
const std::string& Service::OutputPrefix = utility::lastingText("output.");

const std::string& Service::ServiceType = utility::lastingText("service.type");
const std::string& Service::Running = utility::lastingText("service.running");
const std::string& Service::Cancel = utility::lastingText("service.cancel");
const std::string& Service::StartTimestamp = utility::lastingText("service.start_timestamp");
const std::string& Service::FinishTimestamp = utility::lastingText("service.finish_timestamp");
const std::string& Service::ErrorCode = utility::lastingText("service.error_code");
// The timeout and the hop count carry the input prefix, so joinInputProperties() hands them on
// with the other inputs.
const std::string& Service::Timeout = utility::lastingText("input.timeout");
const std::string& Service::HopCount = utility::lastingText("input.hop_count");

Service::Service()
{
    setProperties();
}

Service::Service(std::shared_ptr<ServicePort> port) : _port(std::move(port))
{
    setProperties();
}

Service::Service(const Service& other) : utility::PropertyCollection(other), _port(other._port)
{
    // The order matters: this resets the run state but also the timeout and hop count, so the
    // other's inputs are joined afterwards. Signal connections and the run function are not taken
    // over.
    setProperties();
    joinInputProperties(other, *this);
}

Service& Service::operator=(const Service& other)
{
    if (this != &other)
    {
        // Assignment takes over the port and the inputs only; run state, outputs, signals and the
        // run function keep what this object had.
        _port = other._port;
        joinInputProperties(other, *this);
    }
    return *this;
}

Service::~Service() = default;

void Service::setProperties()
{
    const Poco::Timestamp now;
    setProperty(ServiceType, ServiceTypeLabel);
    setProperty(Running, false);
    setProperty(Cancel, false);
    setProperty(StartTimestamp, now);
    setProperty(FinishTimestamp, now);
    setProperty(ErrorCode, 0);
    setProperty(Timeout, DefaultTimeout);
    setProperty(HopCount, 6);
}

// Running

bool Service::run()
{
    const ServicePort::RunScope scope(_port);
    try
    {
        // A preparation that returns false skips validation and the run itself, yet still
        // completes, so the finish events are sent.
        if (!prepareService())
            return completeService();
        validateInputs();
        // The bool is not passed on: run() returns the result of the completion step.
        runService();
    }
    catch (...)
    {
        // A failed run does not reach completeService(), so it sends no RunFinished event and
        // leaves the finish timestamp unchanged.
        endRun();
        throw;
    }
    return completeService();
}

bool Service::prepareService()
{
    return recorded(
        [this] {
            // Reset before RunStarted is sent, so its slots see a running service without an
            // error. A cancel flag set before the run is dropped here, while one set by such a
            // slot is kept.
            setProperty(ErrorCode, 0);
            setProperty(Cancel, false);
            setProperty(Running, true);
            onEvent(RunStarted);
            return prepareServiceImpl();
        },
        [this](const Poco::Exception& e) { onErrorEvent(e.code(), e.displayText()); });
}

void Service::validateInputs()
{
    recorded([this] { validateInputsImpl(); },
             [this](const Poco::Exception& e) { onErrorEvent(e.code(), e.displayText()); });
}

bool Service::runService()
{
    return recorded([this] { return runImpl(); },
                    [this](const Poco::Exception& e) { onErrorEvent(e.code(), e.displayText()); });
}

bool Service::completeService()
{
    bool result = false;
    try
    {
        result = completeServiceImpl();
    }
    catch (const Poco::Exception& e)
    {
        // A Poco error in completion is reported and turned into false instead of being thrown, so
        // the events below are still sent.
        onErrorEvent(e.code(), e.displayText());
        result = false;
    }
    bool cancelled = false;
    try
    {
        cancelled = isCanceled();
    }
    catch (const Poco::Exception&)
    {
        // A cancel flag that does not read as a bool is no cancellation.
    }
    // RunCancelled comes before RunFinished, and the service still counts as running while the
    // slots of both are called.
    if (cancelled)
        onEvent(RunCancelled);
    onEvent(RunFinished);
    endRun();
    return result;
}

void Service::endRun() noexcept
{
    try
    {
        setProperty(Running, false);
    }
    catch (...)
    {
        // A slot of the modified signal failed; the value is stored before it runs.
    }
}

bool Service::prepareServiceImpl()
{
    setProperty(StartTimestamp, Poco::Timestamp());
    return true;
}

bool Service::completeServiceImpl()
{
    setProperty(FinishTimestamp, Poco::Timestamp());
    return true;
}

void Service::setTelegramInputs(knx::cemi::Frame& frame)
{
    // Comes first so that the defaults cannot overwrite the hop count set below.
    frame.setDefaults();
    // Read as a signed 64-bit value so that a negative input such as -1 reaches the range check as
    // it is; it is narrowed to eight bits only after passing.
    const auto hopCount = getProperty(HopCount).convert<Poco::Int64>();
    if (hopCount < 0 || hopCount > static_cast<Poco::Int64>(MaxHopCount))
        throw InvalidInputParameterException(HopCount);
    frame.setHopCount(static_cast<std::uint8_t>(hopCount));
}

void Service::validateInputsImpl()
{
}

bool Service::runImpl()
{
    if (!_runFunction)
        return false;
    // The function fills a separate collection that is joined only after it returns, so if it
    // throws, nothing from that collection gets into the service.
    utility::PropertyCollection results;
    const bool result = _runFunction(*this, results);
    join(results, true);
    return result;
}

// Signals

void Service::onEvent(int event)
{
    // Whatever a slot throws is swallowed, so a listener cannot break off the run.
    try
    {
        _runSignal(event);
    }
    catch (...)
    {
    }
}

void Service::onProgressEvent(int first, int second, int third)
{
    try
    {
        _progressSignal(first, second, third);
    }
    catch (...)
    {
    }
}

void Service::onErrorEvent(int code, const std::string& text)
{
    if (code == 0)
        code = kUnspecifiedError;
    try
    {
        // Stored before the signal is sent, so a slot that calls getErrorCode() already gets this
        // code.
        setProperty(ErrorCode, static_cast<unsigned int>(code));
        _errorSignal(code, text);
    }
    catch (...)
    {
    }
}

Service::RunSignal& Service::getRunSignal()
{
    return _runSignal;
}

Service::ProgressSignal& Service::getProgressSignal()
{
    return _progressSignal;
}

Service::ErrorSignal& Service::getErrorSignal()
{
    return _errorSignal;
}

void Service::setRunFunction(RunFunction function)
{
    _runFunction = std::move(function);
}

// Cancellation

void Service::cancel()
{
    // The flag is set before the port is cancelled and the receive queues are woken, so a woken
    // waiter finds it set. Without a service port the flag is still stored, and then the next line
    // throws.
    setProperty(Cancel, true);
    ServicePort& port = getServicePort();
    port.cancel();
    if (const auto knxPort = port.getAccessPortPtr())
        knxPort->wakeUpAllRxQueue();
}

// Values

bool Service::isCanceled() const
{
    return getProperty(Cancel).convert<bool>();
}

bool Service::isRunning() const
{
    return getProperty(Running).convert<bool>();
}

int Service::getErrorCode() const
{
    return getProperty(ErrorCode).convert<int>();
}

unsigned int Service::getTimeout() const
{
    return getProperty(Timeout).convert<unsigned int>();
}

void Service::setTimeout(unsigned int ms)
{
    setProperty(Timeout, ms);
}

unsigned int Service::getHopCount() const
{
    return getProperty(HopCount).convert<unsigned int>();
}

void Service::setHopCount(unsigned int count)
{
    setProperty(HopCount, count);
}

Poco::Timestamp Service::getStartTimestamp() const
{
    return getProperty(StartTimestamp).convert<Poco::Timestamp>();
}

Poco::Timestamp Service::getFinishTimestamp() const
{
    return getProperty(FinishTimestamp).convert<Poco::Timestamp>();
}

std::string Service::getServiceType() const
{
    // Unlike convert(), extract() does not convert: it throws unless the stored value is a
    // std::string.
    return getProperty(ServiceType).extract<std::string>();
}

utility::PropertyCollection Service::getInputs() const
{
    utility::PropertyCollection inputs;
    filter(InputPrefix, inputs);
    return inputs;
}

utility::PropertyCollection Service::getOutputs() const
{
    utility::PropertyCollection outputs;
    filter(OutputPrefix, outputs);
    return outputs;
}

// Port

void Service::setServicePort(std::shared_ptr<ServicePort> port)
{
    _port = std::move(port);
}

ServicePort& Service::getServicePort() const
{
    if (!_port)
        throw ServicePortNotSetException();
    return *_port;
}

std::shared_ptr<ServicePort> Service::getServicePortPtr() const
{
    return _port;
}

access::KnxPort& Service::getAccessPort() const
{
    return getServicePort().getAccessPort();
}

connector::QueueConnector& Service::getActiveConnector() const
{
    return getServicePort().getConnector();
}

void Service::waitWriteComplete()
{
    getServicePort().sleep(kWriteCompletePause);
}

unsigned short Service::getApduOffset(unsigned short address, bool connectionOriented) const
{
    // An access port without a stack gives offset 0, whereas a missing service port still throws.
    const auto stack = getAccessPort().getKnxStack();
    return stack ? static_cast<unsigned short>(stack->getApduOffset(address, connectionOriented)) : 0;
}

// Inputs of another service

void joinInputProperties(const utility::PropertyCollection& from, utility::PropertyCollection& to)
{
    // Only keys with the input prefix are taken, so run state such as the cancel flag and the
    // outputs of the source do not reach the target.
    utility::PropertyCollection inputs;
    from.filter(Service::InputPrefix, inputs);
    to.join(inputs, true);
}

} // namespace tarvo::services
