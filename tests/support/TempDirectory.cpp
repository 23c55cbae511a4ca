/*
 * Creates the directory on construction and deletes it recursively on destruction, swallowing a
 * failed removal because an exception must not leave the destructor.
 */
#include "TempDirectory.h"

#include <Poco/File.h>
#include <Poco/Path.h>
#include <Poco/TemporaryFile.h>

namespace tarvo::test {

TempDirectory::TempDirectory()
    : _path(Poco::Path(Poco::TemporaryFile::tempName()).makeDirectory().toString())
{
    Poco::File(_path).createDirectories();
}

TempDirectory::~TempDirectory()
{
    try
    {
        Poco::File(_path).remove(true);
    }
    catch (...)
    {
    }
}

} // namespace tarvo::test
