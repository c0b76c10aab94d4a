#pragma once

#include <QString>

// The checks a link passes before the link editor accepts it.
namespace tsy
{

inline constexpr int linkUrlLimit = 2048;
inline constexpr int linkCommentLimit = 1000;

// Whether the whole text is one web address: a URL can be made of it, and
// the link detector recognises all of it (an http or https scheme, a host
// of dot-separated names ending in a name of two or more letters, or an
// IPv4 address, an optional port, and a path, query or fragment without
// blanks).
bool isLinkUrlValid(const QString &url);

struct LinkCheck {
    enum class Verdict {
        nothingEntered, // both texts empty: close without a change
        wrongFormat,
        linkTooLong,    // count: the address's characters
        commentTooLong, // count: the comment's characters
        accepted,
    };
    Verdict verdict = Verdict::wrongFormat;
    // The address after normalisation: "http://" put in front unless it
    // starts with "http" (also for a refused address that got that far).
    QString url;
    qsizetype count = 0;
};

// Runs the checks in their order on an address and a comment.
LinkCheck checkLink(const QString &url, const QString &comment);

} // namespace tsy
