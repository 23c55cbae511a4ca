/*
 * Wraps an io context whose work guard keeps run() from returning when the queue is empty. The
 * atomic exchange on stopped_ lets one call of stop or reset through per change of state. After a
 * stop, reset must come before handlers can run again.
 */
#include "system/Service.h"

#include <Poco/Logger.h>

namespace tarvo::system {

Poco::Logger& Service::logger()
{
    static Poco::Logger& instance = Poco::Logger::get("tarvo.system.Service");
    return instance;
}

Service::Service() : work_(std::make_shared<asio::io_context::work>(context_))
{
}

Service::~Service()
{
    try
    {
        if (!isStopped())
            stop(false);
    }
    catch (...)
    {
        poco_error(logger(), "Service destroy terminated with exception");
    }
}

asio::io_context& Service::getService()
{
    return context_;
}

bool Service::isStopped() const
{
    return stopped_ == 1;
}

void Service::run()
{
    context_.run();
}

void Service::poll()
{
    context_.poll();
}

void Service::stop(bool drain)
{
    if (stopped_.exchange(1) == 1)
        return;
    // With the guard still held, the draining run() would wait for more work instead of returning.
    work_.reset();
    if (drain)
        context_.run();
    context_.stop();
    strands_.clear();
}

void Service::reset()
{
    if (stopped_.exchange(0) == 0)
        return;
    // Without a restart, run() would return at once.
    context_.restart();
    work_ = std::make_shared<asio::io_context::work>(context_);
}

void Service::notifyFork(asio::execution_context::fork_event event)
{
    context_.notify_fork(event);
}

asio::io_context::strand& Service::getStrand(const std::string& name)
{
    // A new name first gets a null pointer, which is filled below.
    auto& strand = strands_[name];
    if (!strand)
        strand = std::make_shared<asio::io_context::strand>(context_);
    return *strand;
}

} // namespace tarvo::system
