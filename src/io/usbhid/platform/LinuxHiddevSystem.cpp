/*
 * Passes each hiddev operation straight to the Linux call of the same purpose: open, close, ioctl,
 * select or read. The class has no state of its own, so the caller owns every descriptor that open
 * returns. Results come back unchanged, and errno keeps the reason for a failure until the next
 * call overwrites it.
 */
#include "io/usbhid/platform/LinuxHiddevSystem.h"

#include <Poco/Glob.h>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/select.h>
#include <unistd.h>

#include <set>

namespace tarvo::io::usb {

std::vector<std::string> LinuxHiddevSystem::glob(const std::string& pattern)
{
    // The set gives unique paths in ascending text order.
    std::set<std::string> paths;
    Poco::Glob::glob(pattern, paths);
    return std::vector<std::string>(paths.begin(), paths.end());
}

int LinuxHiddevSystem::open(const std::string& path, int flags)
{
    return ::open(path.c_str(), flags);
}

int LinuxHiddevSystem::close(int fd)
{
    return ::close(fd);
}

int LinuxHiddevSystem::getDeviceInfo(int fd, hiddev_devinfo& info)
{
    return ::ioctl(fd, HIDIOCGDEVINFO, &info);
}

int LinuxHiddevSystem::getUsageCode(int fd, hiddev_usage_ref& usage)
{
    return ::ioctl(fd, HIDIOCGUCODE, &usage);
}

int LinuxHiddevSystem::setUsages(int fd, const hiddev_usage_ref_multi& usages)
{
    return ::ioctl(fd, HIDIOCSUSAGES, &usages);
}

int LinuxHiddevSystem::setReport(int fd, const hiddev_report_info& report)
{
    return ::ioctl(fd, HIDIOCSREPORT, &report);
}

int LinuxHiddevSystem::waitReadable(int fd, timeval& limit)
{
    // The set is rebuilt on each call because select overwrites it. Its first argument is the
    // highest descriptor plus one, and FD_SET needs a descriptor from 0 to FD_SETSIZE - 1.
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(fd, &readable);
    return ::select(fd + 1, &readable, nullptr, nullptr, &limit);
}

long LinuxHiddevSystem::read(int fd, void* buffer, std::size_t size)
{
    return static_cast<long>(::read(fd, buffer, size));
}

} // namespace tarvo::io::usb
