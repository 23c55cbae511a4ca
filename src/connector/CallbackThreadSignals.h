#pragma once

#include <boost/signals2/signal.hpp>

#include <exception>

namespace tarvo::connector {

/// What a worker loop reports, on the loop's own thread: a run started, a run stopped, the
/// callback threw. CallbackThreadLoop emits them; CallbackThread hands them out as its Signals.
struct CallbackThreadSignals
{
    boost::signals2::signal<void()> startSignal;
    boost::signals2::signal<void()> stopSignal;
    boost::signals2::signal<void(std::exception&)> exceptionSignal;
};

} // namespace tarvo::connector
