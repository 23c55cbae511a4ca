#pragma once

#include <linux/hiddev.h>
#include <sys/time.h>

#include <cstddef>
#include <string>
#include <vector>

namespace tarvo::io::usb {

/// The system calls the hiddev driver makes, one virtual per call, so that the driver runs
/// unchanged over a device that is not a kernel node. Each call answers as the system call
/// does: a negative result with errno set on failure.
///
/// The process uses one instance (currentHiddevSystem, LinuxHiddevSystem unless replaced); a
/// driver keeps the instance it was made with for its whole life.
class HiddevSystem
{
public:
    virtual ~HiddevSystem();

    /// The paths that match the pattern, in no particular order.
    virtual std::vector<std::string> glob(const std::string& pattern) = 0;
    virtual int open(const std::string& path, int flags) = 0;
    virtual int close(int fd) = 0;
    virtual int getDeviceInfo(int fd, hiddev_devinfo& info) = 0;
    virtual int getUsageCode(int fd, hiddev_usage_ref& usage) = 0;
    virtual int setUsages(int fd, const hiddev_usage_ref_multi& usages) = 0;
    virtual int setReport(int fd, const hiddev_report_info& report) = 0;
    /// Waits until fd is readable: 1 readable, 0 time-out, -1 failure. The limit is updated
    /// as the platform's select updates it, or left unchanged.
    virtual int waitReadable(int fd, timeval& limit) = 0;
    virtual long read(int fd, void* buffer, std::size_t size) = 0;
};

} // namespace tarvo::io::usb
