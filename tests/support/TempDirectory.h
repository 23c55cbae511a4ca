#pragma once

#include <string>

namespace tarvo::test {

/// A fresh directory below the system's temporary directory, removed with its contents on destruction.
class TempDirectory
{
public:
    TempDirectory();
    ~TempDirectory();
    TempDirectory(const TempDirectory&) = delete;
    TempDirectory& operator=(const TempDirectory&) = delete;

    /// The directory path, ending with a separator.
    const std::string& path() const { return _path; }

private:
    std::string _path;
};

} // namespace tarvo::test
