#pragma once

#include "utility/PropertyCollection.h"

#include <Poco/Timestamp.h>
#include <boost/signals2/signal.hpp>

#include <functional>
#include <memory>
#include <string>

namespace tarvo::access {
class KnxPort;
}

namespace tarvo::connector {
class QueueConnector;
}

namespace tarvo::knx::cemi {
class Frame;
}

namespace tarvo::services {

class ServicePort;

/// The base of every device-management service: a one-shot operation whose inputs ("input."
/// keys), outputs ("output.") and status ("service.") are the values of its own property
/// collection. Its caller writes the inputs, calls run() on its own thread and reads outputs
/// and status afterwards; sends and waits go through the shared ServicePort.
///
/// run() is a fixed sequence of steps (template method):
/// 1. prepare: error code 0, cancel flag off, running, run event 0, prepareServiceImpl()
///    (start time);
/// 2. validate: validateInputsImpl();
/// 3. run: runImpl() (the base runs the run function, when one is set);
/// 4. complete: completeServiceImpl() (finish time), run event 1 when cancelled, run event 2,
///    not running; its result is what run() returns.
/// A Poco::Exception in steps 1 to 3 is recorded ("service.error_code", 0 recorded as 8192,
/// and the error signal) and leaves run() unchanged; the run then ends as not running, without
/// a finish time and without run events 1 and 2. A failure of step 4 is recorded and makes
/// run() return false. Outputs are never cleared by the sequence.
///
/// Derived classes repeat three constructors: default, from a service port, and from another
/// service (of any class), whose port they share and whose "input." keys win over their
/// defaults. Everything runs on the caller's thread except cancel(), which may come from any.
class Service : public utility::PropertyCollection
{
public:
    using RunSignal = boost::signals2::signal<void(int)>;
    using ProgressSignal = boost::signals2::signal<void(int, int, int)>;
    using ErrorSignal = boost::signals2::signal<void(int, const std::string&)>;
    using RunFunction = std::function<bool(Service&, utility::PropertyCollection&)>;

    /// The values of the run signal.
    enum RunEvent
    {
        RunStarted = 0,
        RunCancelled = 1,
        RunFinished = 2
    };

    static const std::string& ServiceTypeLabel;
    static const std::string& InputPrefix;
    static const std::string& OutputPrefix;

    static const std::string& ServiceType;
    static const std::string& Running;
    static const std::string& Cancel;
    static const std::string& StartTimestamp;
    static const std::string& FinishTimestamp;
    static const std::string& ErrorCode;
    static const std::string& Timeout;
    static const std::string& HopCount;

    /// The time-out (ms) the service port gets for sending each request; "input.timeout" is
    /// the time-out of the wait for the answer.
    static constexpr unsigned int DefaultTimeout = 1000;
    /// The largest hop count the telegram's 3-bit field holds.
    static constexpr unsigned int MaxHopCount = 7;

    Service();
    explicit Service(std::shared_ptr<ServicePort> port);
    /// Every value of other, its port, fresh signals and no run function; then the defaults
    /// again, over which other's "input." keys win.
    Service(const Service& other);
    /// Shares other's port and takes over its "input." keys; nothing else changes.
    Service& operator=(const Service& other);
    ~Service() override;

    bool run();
    /// Marks the service cancelled and cancels its service port (ServicePortNotSetException,
    /// 8194, without one): the running send, pause or wait of every service on the port ends
    /// with OperationCancelledException (8195).
    void cancel();

    bool isCanceled() const;
    bool isRunning() const;
    int getErrorCode() const;
    unsigned int getTimeout() const;
    void setTimeout(unsigned int ms);
    unsigned int getHopCount() const;
    void setHopCount(unsigned int count);
    Poco::Timestamp getStartTimestamp() const;
    Poco::Timestamp getFinishTimestamp() const;
    /// The text in "service.type"; another value type fails with Poco::BadCastException.
    std::string getServiceType() const;
    utility::PropertyCollection getInputs() const;
    utility::PropertyCollection getOutputs() const;

    void setServicePort(std::shared_ptr<ServicePort> port);
    /// ServicePortNotSetException (8194) when there is none.
    ServicePort& getServicePort() const;
    std::shared_ptr<ServicePort> getServicePortPtr() const;
    /// The service port's KNX port (AccessPortNotSetException, 8205, without one).
    access::KnxPort& getAccessPort() const;
    connector::QueueConnector& getActiveConnector() const;

    /// The pause after a broadcast write of an address (500 ms); cancellable (8195).
    void waitWriteComplete();
    /// Where the application data of a telegram to the address begins (the port's chain).
    unsigned short getApduOffset(unsigned short address, bool connectionOriented) const;

    RunSignal& getRunSignal();
    ProgressSignal& getProgressSignal();
    ErrorSignal& getErrorSignal();
    void setRunFunction(RunFunction function);

protected:
    /// "service.start_timestamp" := now.
    virtual bool prepareServiceImpl();
    /// "service.finish_timestamp" := now.
    virtual bool completeServiceImpl();

public:
    /// Prepares an outgoing telegram from the inputs: the frame's defaults, then the hop count.
    /// A hop count outside 0 to 7 fails with InvalidInputParameterException "input.hop_count".
    virtual void setTelegramInputs(knx::cemi::Frame& frame);

protected:
    /// Throws on a bad input; the base checks nothing.
    virtual void validateInputsImpl();
    /// The service's work; the base runs the run function (false without one) and takes the
    /// values it wrote into the service.
    virtual bool runImpl();

    /// Emit the signals; a slot's exception is swallowed.
    void onEvent(int event);
    void onProgressEvent(int first, int second, int third);
    /// Records an error: "service.error_code" := code (0 becomes 8192), then the error signal.
    void onErrorEvent(int code, const std::string& text);

    // The steps of run(), in order.
    bool prepareService();
    void validateInputs();
    bool runService();
    bool completeService();

private:
    void setProperties();
    /// "service.running" := false, whatever happens.
    void endRun() noexcept;

    std::shared_ptr<ServicePort> _port;
    RunSignal _runSignal;
    ProgressSignal _progressSignal;
    ErrorSignal _errorSignal;
    RunFunction _runFunction;
};

/// Takes every "input." key of `from` into `to`, replacing values of the same key; the other
/// keys of `to` stay.
void joinInputProperties(const utility::PropertyCollection& from, utility::PropertyCollection& to);

} // namespace tarvo::services

/// Declares, inside a service class CLS, the constructors every service class has: default;
/// from a service port; from another service of any class (its port, then the class's
/// defaults, then the other's "input." keys over them); copy, which is the same; and the
/// destructor. The class has a private setProperties() that writes its own defaults.
#define TARVO_DECLARE_SERVICE_CONSTRUCTORS(CLS)                             \
    CLS();                                                                  \
    explicit CLS(std::shared_ptr<::tarvo::services::ServicePort> port);     \
    explicit CLS(const ::tarvo::services::Service& other);                  \
    CLS(const CLS& other);                                                  \
    CLS& operator=(const CLS& other) = default;                             \
    ~CLS() override

/// Implements them over the base class BASE, in the class's source inside its namespace.
#define TARVO_IMPLEMENT_SERVICE_CONSTRUCTORS(CLS, BASE)                                        \
    CLS::CLS()                                                                                 \
    {                                                                                          \
        setProperties();                                                                       \
    }                                                                                          \
    CLS::CLS(std::shared_ptr<::tarvo::services::ServicePort> port) : BASE(std::move(port))     \
    {                                                                                          \
        setProperties();                                                                       \
    }                                                                                          \
    CLS::CLS(const ::tarvo::services::Service& other) : BASE(other.getServicePortPtr())        \
    {                                                                                          \
        setProperties();                                                                       \
        ::tarvo::services::joinInputProperties(other, *this);                                  \
    }                                                                                          \
    CLS::CLS(const CLS& other) : CLS(static_cast<const ::tarvo::services::Service&>(other))    \
    {                                                                                          \
    }                                                                                          \
    CLS::~CLS() = default
