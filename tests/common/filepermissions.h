#pragma once

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

// Makes file permissions bind the calling thread as they bind any user, also when the test runs
// as root: drops the capabilities that let the superuser write, read and search any file, for
// the rest of the thread's life (from the permitted set too, which access() consults for root).
// The in-process counterpart of a program run started with permissions that count. False when
// they could not be dropped.
inline bool letFilePermissionsCount()
{
    if (::geteuid() != 0)
        return true;
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct sets[_LINUX_CAPABILITY_U32S_3]{};
    if (::syscall(SYS_capget, &header, sets) != 0)
        return false;
    for (const int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) {
        __user_cap_data_struct &set = sets[capability / 32];
        const unsigned bit = 1u << (capability % 32);
        set.effective &= ~bit;
        set.permitted &= ~bit;
        set.inheritable &= ~bit;
    }
    return ::syscall(SYS_capset, &header, sets) == 0;
}
