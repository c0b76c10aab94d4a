#pragma once

#include "store/Records.h"

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <optional>

// How files and pasted images become a note's staged attachments: copies in
// the "tsy_files_temp" work folder, named by a new fileId.
namespace tsy
{

struct StagingRequest {
    QString uid;    // the signed-in user's id: fileIds are uid + "_" + 10 random characters
    QString postId; // the note's postId ("" for a new note)
    int room = 0;   // how many attachments the note can still take
};

struct StagingOutcome {
    QList<FileUiTemp> staged; // in the order given
    QStringList refusals;     // one message per file not taken, for the user
};

// (bytes copied so far, bytes to copy in all, the name of the file being copied)
using StagingProgress = std::function<void(qint64 done, qint64 total, const QString &fileName)>;

// The display name of a file as it enters the system: the last component of
// its path, as valid UTF-8.
QString attachmentNameOf(const QString &path);

// Stages the files one after another (any thread; blocking). Only regular
// files are taken (a symbolic link counts as its target), each of at most
// attachmentSizeLimit bytes measured on the target, and at most `room` of
// them; the copy stops at the limit should the file grow meanwhile. The k-th
// staged file gets tsCreated = the start time + k. A failed copy is reported
// and ends the run. `cancel`, when set, ends the run before the next chunk.
StagingOutcome stageFiles(const QStringList &paths, const StagingRequest &request, const StagingProgress &progress = {},
                          const std::atomic<bool> *cancel = nullptr);

// Stages a pasted image as "<fileId>.jpeg". Nothing for an empty image; a
// refusal message for one over the limit or a failed write.
std::optional<FileUiTemp> stageImage(const QImage &image, const StagingRequest &request, QString *refusal);

} // namespace tsy
