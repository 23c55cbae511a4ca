#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace tarvo::test {

/// What a program that ran to its end left behind.
struct ProgramOutcome
{
    /// The exit status; 124 when `timeout` ended it at the limit.
    int status = -1;
    std::string output;
    std::string errors;
};

/// Runs the program with the arguments under `timeout` (ended at the limit), without a shell,
/// and waits for its end. The program is looked up as findProgram does.
ProgramOutcome runProgram(const std::string& program, const std::vector<std::string>& arguments,
                          std::chrono::seconds limit);

/// The program's path: the first match on PATH, then in /usr/sbin, /sbin, /usr/bin and /bin (a
/// root tool may be missing on a user's PATH); empty when there is none.
std::string findProgram(const std::string& program);

} // namespace tarvo::test
