#pragma once

// A standard header first: asio decides between aligned_alloc and operator new from the
// standard library's configuration, and every translation unit must decide alike.
#include <cstddef>

#include <asio/io_context.hpp>
#include <asio/io_context_strand.hpp>

#include <atomic>
#include <map>
#include <memory>
#include <string>

namespace Poco {
class Logger;
}

namespace tarvo::system {

/// One asio io context kept alive by a work guard, with named strands. Threads run it, other
/// code posts to it. stop, reset and getStrand are called by one controlling thread at a time.
class Service
{
public:
    Service();
    ~Service();

    Service(const Service&) = delete;
    Service& operator=(const Service&) = delete;

    asio::io_context& getService();
    bool isStopped() const;
    void run();
    void poll();
    /// Releases the work guard; with drain, first runs every queued handler on this thread; then
    /// stops the io context and drops the strands. Does nothing on a stopped service.
    void stop(bool drain);
    /// Makes a stopped service usable again; does nothing on a running one.
    void reset();
    void notifyFork(asio::execution_context::fork_event event);
    /// The strand under the name, made on first use; valid until the next stop.
    asio::io_context::strand& getStrand(const std::string& name);

    /// The logger of the io service and its threads.
    static Poco::Logger& logger();

private:
    asio::io_context context_;
    std::shared_ptr<asio::io_context::work> work_;
    std::atomic<int32_t> stopped_{0};
    std::map<std::string, std::shared_ptr<asio::io_context::strand>> strands_;
};

} // namespace tarvo::system
