#pragma once

#include "api/ApiOutcome.h"

#include <QString>

namespace tsy
{

// What a file or thumbnail download may do with its answer.
enum class DownloadAnswer {
    usable,               // 2xx with a complete file
    failed,               // reported; nothing to store
    unauthorized,         // 401, reported
    unsupportedMediaType, // 415 where the caller has its own way for it, reported
};

// The checks every file and thumbnail download makes of its answer, in this
// order: a transport error, no response, 401, 415 (only when
// `unsupportedIsOwnCase`), a status outside 200-299, no complete file. Each
// failure is reported as "<text>. <signature>: <line>" followed by "," and
// `subject` (" картинка <name>", " файл <id>"); 401 names no subject and a
// missing file names it without the comma.
DownloadAnswer checkDownloadAnswer(const DownloadOutcome &outcome, const char *signature, const QString &subject,
                                   bool unsupportedIsOwnCase);

} // namespace tsy
