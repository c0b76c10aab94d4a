#pragma once

#include <QString>

namespace tsy
{

// True the first time a failure `key` is seen in this process, false after:
// a failure that every sync or every redraw meets again (an unsafe file name,
// a missing avatar) is reported once, not on each pass. Thread-safe. After
// maxRememberedReports distinct keys every further key counts as seen, so a
// flood of bad names cannot grow memory or flood the reports.
bool firstReportOf(const QString &key);

inline constexpr qsizetype maxRememberedReports = 1000;

} // namespace tsy
