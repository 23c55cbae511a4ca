#pragma once

#include <functional>

/// What the library does while the process ends (exit, or the return from main).
///
/// Its process-wide objects are never destroyed (tarvo::utility::lasting): a host thread inside
/// a call, a worker of the library or a timer on the shared pool may still run while the process
/// ends, and finds them all. At exit the library runs one step of its own, registered on the
/// first use of a registry or of the module configuration (arrange), so it runs before the
/// exit handlers that the host registered before that first use:
/// 1. When the library is idle (no registered service port or access port is in use by a call
///    or a handler), or becomes idle within 250 ms, it unbinds the service ports still
///    registered, closes the access ports still registered (a tunnel ends with its
///    disconnect), gives handlers still running on workers up to 2 s, and runs the steps added
///    with whenIdle.
/// 2. Otherwise it leaves all of that as it is: a close would wait for the call, and the call
///    may wait for a protocol time-out. The process ends at once; the system closes its sockets
///    and devices, and a server drops a tunnel left open at its own time-out.
/// 3. Either way it keeps every logger made so far: the end of the runtime releases the
///    loggers, and a thread that logs afterwards must still find its logger and its output.
///
/// Steps 1 and 2 belong to the process that arranged the step. A child forked from it inherits
/// the step and the registries but none of the library's threads, and its ports are the
/// parent's connections: there the step does neither (no close, no disconnect, no wait), and
/// only keeps the loggers, so that the end of the child's runtime destroys none of the parent's
/// log outputs in the child. Its exit ends at once and leaves the parent's connections alone.
class VanticExit
{
public:
    VanticExit() = delete;

    /// Registers the exit step for the calling process, once; later calls do nothing.
    static void arrange();
    /// Adds a step that runs at exit when the library is idle, after the ports are closed
    /// (an exception from it is dropped), and arranges the exit step.
    static void whenIdle(std::function<void()> step);
    /// Whether no registered service port or access port is in use by a call or a handler.
    static bool idle();
};
