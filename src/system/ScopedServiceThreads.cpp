/*
 * Starts threads that all run one service's io context and ends them through shutdown(), shared by
 * the destructor and a failed constructor. The service is stopped before the joins, since its work
 * guard would otherwise keep run() from returning. The shared service pointer keeps the io context
 * alive until then.
 */
#include "system/ScopedServiceThreads.h"

#include "system/Service.h"

#include <Poco/Exception.h>
#include <Poco/Logger.h>

namespace tarvo::system {

void serviceThreadMain(asio::io_context& context)
{
    try
    {
        context.run();
    }
    catch (...)
    {
        poco_error(Service::logger(), "ScopedServiceThread thread terminated with exception");
    }
}

ScopedServiceThreads::ScopedServiceThreads(std::shared_ptr<Service> service, int count) : service_(std::move(service))
{
    if (!service_)
        throw Poco::NullPointerException("Service");
    try
    {
        // std::thread copies its arguments and an io context cannot be copied, hence std::ref.
        for (int i = 0; i < count; ++i)
            threads_.push_back(std::make_shared<std::thread>(serviceThreadMain, std::ref(service_->getService())));
    }
    catch (...)
    {
        // The threads already running must not be left unjoined.
        shutdown();
        throw;
    }
}

ScopedServiceThreads::~ScopedServiceThreads()
{
    shutdown();
}

void ScopedServiceThreads::shutdown() noexcept
{
    try
    {
        // Handlers still queued are not run.
        if (!service_->isStopped())
            service_->stop(false);
        for (auto& thread : threads_)
        {
            if (thread->joinable())
                thread->join();
        }
        threads_.clear();
    }
    catch (...)
    {
        poco_error(Service::logger(), "ScopedServiceThreads destroy terminated with exception");
    }
}

std::shared_ptr<Service> ScopedServiceThreads::getService() const
{
    return service_;
}

} // namespace tarvo::system
