#pragma once

#include "store/Errors.h"

#include <QObject>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace tsy
{

// One download of an attachment that a sheet asked for, to a destination the
// sheet chose. The blocking download service runs on the user-initiated pool;
// each of its results (the transfer id, then the outcome) reaches only the
// handler of the sheet that started it, on the sheet's thread, and not at all
// once the sheet is gone.
class AttachmentDownload : public std::enable_shared_from_this<AttachmentDownload>
{
  public:
    using Handler =
        std::function<void(const std::shared_ptr<AttachmentDownload> &download, const Result<qint64> &result)>;

    static std::shared_ptr<AttachmentDownload> start(const QString &fileId, const QString &fileName,
                                                     const QString &storageId, const QString &destinationPath,
                                                     QObject *context, Handler handler);

    QString fileId() const { return m_fileId; }
    QString destinationPath() const { return m_destination; }
    // The transfer's id once the service has reported it, else 0.
    qint64 taskId() const { return m_taskId.load(); }

    // Stops the transfer: at once when it runs, or as soon as its id is known
    // when it has not started yet. The destination is never touched: the
    // transfer lands elsewhere and replaces it only once complete.
    void cancel();
    bool isCancelled() const { return m_cancelRequested.load(); }

    // The share of the answer received so far (0 to 1), while the transfer
    // runs and its size is known.
    std::optional<double> progress() const;

  private:
    AttachmentDownload(const QString &fileId, const QString &destinationPath);
    void onTaskStarted(qint64 taskId);

    QString m_fileId;
    QString m_destination;
    std::atomic<qint64> m_taskId = 0;
    std::atomic<bool> m_cancelRequested = false;
};

} // namespace tsy
