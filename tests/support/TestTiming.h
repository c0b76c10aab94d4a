#pragma once

#include <QtGlobal>

namespace tsy::test
{

// How late a timer may fire and still count as on time. A sanitizer build
// runs several times slower, so its test preset sets TSY_TEST_TIME_SCALE and
// the allowance grows with it; checks that a timer is never early stay exact.
inline qint64 allowedLateness(qint64 ms)
{
    bool ok = false;
    const int scale = qEnvironmentVariableIntValue("TSY_TEST_TIME_SCALE", &ok);
    return ok && scale > 1 ? ms * scale : ms;
}

} // namespace tsy::test
