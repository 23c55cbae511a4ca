/*
 * Declares the HiddevSystem implementation that works on real device nodes.
 */
#pragma once

#include "io/usbhid/platform/HiddevSystem.h"

namespace tarvo::io::usb {

/// The hiddev calls of the Linux kernel.
class LinuxHiddevSystem final : public HiddevSystem
{
public:
    std::vector<std::string> glob(const std::string& pattern) override;
    int open(const std::string& path, int flags) override;
    int close(int fd) override;
    int getDeviceInfo(int fd, hiddev_devinfo& info) override;
    int getUsageCode(int fd, hiddev_usage_ref& usage) override;
    int setUsages(int fd, const hiddev_usage_ref_multi& usages) override;
    int setReport(int fd, const hiddev_report_info& report) override;
    // Positive when readable, 0 on time-out, negative on error. Linux select writes the time left
    // into limit, so set it again before each call.
    int waitReadable(int fd, timeval& limit) override;
    long read(int fd, void* buffer, std::size_t size) override;
};

} // namespace tarvo::io::usb
