/*
 * Runs an external program to its end and hands back its exit status with everything it wrote to
 * standard output and standard error. findProgram turns a name into a path; runProgram uses it for
 * both timeout and the requested program, then launches timeout with the program as its argument.
 */
#include "support/ProgramRun.h"

#include <Poco/Path.h>
#include <Poco/Pipe.h>
#include <Poco/PipeStream.h>
#include <Poco/Process.h>

#include <cstdlib>
#include <iterator>
#include <stdexcept>

namespace tarvo::test {

std::string findProgram(const std::string& program)
{
    const char* path = std::getenv("PATH");
    const std::string directories = std::string(path != nullptr ? path : "") + ":/usr/sbin:/sbin:/usr/bin:/bin";
    Poco::Path found;
    return Poco::Path::find(directories, program, found) ? found.toString() : std::string();
}

ProgramOutcome runProgram(const std::string& program, const std::vector<std::string>& arguments,
                          std::chrono::seconds limit)
{
    const std::string timeout = findProgram("timeout");
    const std::string resolved = findProgram(program);
    // An unresolved name throws before anything is launched; when both are missing, the message
    // names timeout.
    if (timeout.empty() || resolved.empty())
        throw std::runtime_error("cannot find " + (timeout.empty() ? std::string("timeout") : program));
    // The limit comes first, then the program and its arguments: 30 seconds and --raw give timeout
    // 30 <path> --raw.
    Poco::Process::Args args{std::to_string(limit.count()), resolved};
    args.insert(args.end(), arguments.begin(), arguments.end());
    Poco::Pipe out;
    Poco::Pipe err;
    Poco::ProcessHandle handle = Poco::Process::launch(timeout, args, nullptr, &out, &err);
    ProgramOutcome outcome;
    Poco::PipeInputStream outStream(out);
    outcome.output.assign(std::istreambuf_iterator<char>(outStream), std::istreambuf_iterator<char>());
    Poco::PipeInputStream errStream(err);
    outcome.errors.assign(std::istreambuf_iterator<char>(errStream), std::istreambuf_iterator<char>());
    outcome.status = handle.wait();
    return outcome;
}

} // namespace tarvo::test
