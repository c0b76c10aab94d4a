#pragma once

#include "DownloadedFile.h"
#include "UrlTypes.h"

#include <optional>

namespace tsy
{

// The outcome of a send and of every request builder: three optional parts,
// always in this order.
//  - payload: a decoded response record, the body text, the raw body bytes,
//    or the downloaded file, depending on the builder;
//  - response: the HTTP response whenever the service answered;
//  - error: a transport error, or a decoding, encoding or file-read error.
// An answer that fails to decode comes back as no payload with the decoding
// error in the error slot.
template <class T> struct ApiOutcome {
    std::optional<T> payload;
    std::optional<HttpResponse> response;
    std::optional<NetError> error;
};

using DataOutcome = ApiOutcome<QByteArray>;
using TextOutcome = ApiOutcome<QString>;
using DownloadOutcome = ApiOutcome<DownloadedFile>;

} // namespace tsy
