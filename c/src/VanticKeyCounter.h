#pragma once

/// The one process-wide key counter. It numbers the access-port handles, the service-port
/// handles and the telegram-callback keys: keys run from 1 to 2147483647 and start again at
/// 1, and whoever keeps keys skips one still registered when the counter comes round again.
class VanticKeyCounter
{
public:
    VanticKeyCounter() = delete;

    /// The next key: 1 after 2147483647, and after the last key drawn otherwise; drawn
    /// atomically.
    static unsigned int next();
    /// Test seam: the counter continues as if `key` had been the last key drawn.
    static void setLastKey(int key);
};
