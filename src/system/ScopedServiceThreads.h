#pragma once

#include <memory>
#include <thread>
#include <vector>

namespace asio {
class io_context;
}

namespace tarvo::system {

class Service;

/// Runs a service on threads of its own for as long as it lives; its destruction stops the
/// service (also for its other users) and joins the threads.
class ScopedServiceThreads
{
public:
    ScopedServiceThreads(std::shared_ptr<Service> service, int count);
    ~ScopedServiceThreads();

    ScopedServiceThreads(const ScopedServiceThreads&) = delete;
    ScopedServiceThreads& operator=(const ScopedServiceThreads&) = delete;

    std::shared_ptr<Service> getService() const;

private:
    void shutdown() noexcept;

    std::shared_ptr<Service> service_;
    std::vector<std::shared_ptr<std::thread>> threads_;
};

/// The body of every service thread: runs the io context; an exception ends only this thread.
void serviceThreadMain(asio::io_context& context);

} // namespace tarvo::system
