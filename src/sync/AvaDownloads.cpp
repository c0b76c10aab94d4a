/*
 * Downloads the avatar images that authors name but that no Avas row records yet.
 * ServiceDownloadAvas reads the recorded names first, then the authors' avatar names outside that
 * set, drops repeats and empty names, and fetches the rest one at a time. Each fetched file is
 * written to the avatar work folder and only then recorded with an Avas row, so a download that
 * fails at any step leaves no row and the name is selected again by a later run. Store work runs
 * as blocks the calling thread waits for, and downloadAvasAsync puts the whole run on its own
 * queue.
 */
#include "AvaDownloads.h"

#include "DownloadToWorkFolder.h"
#include "SyncSupport.h"
#include "api/RequestBuilders.h"
#include "platform/Log.h"
#include "store/Entities.h"
#include "store/PersistenceController.h"
#include "store/Queues.h"
#include "store/ReportOnce.h"
#include "store/WorkFolders.h"

#include <optional>

namespace tsy
{

namespace
{

constexpr char signature[] = "ServiceDownloadAvas()";

// Builds each report's location from the public function's name and the given line, so every
// report from this file names ServiceDownloadAvas.
QString at(int line)
{
    return reportPlace(signature, line);
}

// A failed selection is reported by its block and once more by the run.
void reportSelectionFailure(const QString &description, int line)
{
    reportError(description, QStringLiteral("ошибка: ") + description + QStringLiteral(", ") + at(line));
}

// An empty `names` means the read failed, and errorDescription then holds its text; an empty list
// is a successful read that found nothing.
struct Selection {
    std::optional<QStringList> names;
    QString errorDescription;
};

// The userAvaName of every Avas row.
Selection fetchAvaNames()
{
    // performAndWait hands the block's Selection back to the caller, so the result leaves the
    // store context only as a plain value.
    return PersistenceController::shared().performAndWait([](StoreContext &context) {
        const auto rows = context.fetch<Avas>();
        if (!rows) {
            reportError(rows.error().description, at(__LINE__));
            return Selection{std::nullopt, rows.error().description};
        }
        QStringList names;
        for (const Avas &ava : rows.value())
            names << ava.userAvaName;
        return Selection{names, {}};
    });
}

// The userAva of every Authors row that names no recorded avatar, in fetch order.
Selection fetchMissingAvas(const QStringList &recorded)
{
    return PersistenceController::shared().performAndWait([&recorded](StoreContext &context) {
        // With recorded ["a.png"] and authors naming "a.png", "b.png", "b.png" and "", this gives
        // ["b.png", "b.png", ""]; the run then removes the repeat and the empty name.
        const auto rows = context.fetch<Authors>(Predicate::notIn("userAva", recorded));
        if (!rows) {
            reportError(rows.error().description, at(__LINE__));
            return Selection{std::nullopt, rows.error().description};
        }
        QStringList names;
        for (const Authors &author : rows.value())
            names << author.userAva;
        return Selection{names, {}};
    });
}

void insertAva(const QString &name)
{
    PersistenceController &store = PersistenceController::shared();
    store.performAndWait([&](StoreContext &context) {
        Avas ava;
        ava.userAvaName = name;
        context.upsert(ava);
        store.saveContextBackground();
    });
}

void downloadAvatar(const QString &name)
{
    // The name is joined into a local path: anything but a plain file name
    // could reach outside "tsy_avas".
    if (!checkSafeFileName(name, at(__LINE__) + QStringLiteral(" картинка ") + name))
        return;

    DownloadOutcome outcome = requestDownloadAvatar(name);
    if (outcome.error) {
        reportError(outcome.error->fullDescription(), QStringLiteral("ошибка: ") + outcome.error->fullDescription() +
                                                          QStringLiteral(" картинка ") + name + QStringLiteral(", ") +
                                                          at(__LINE__));
        return;
    }
    if (!outcome.response) {
        reportMessage(QStringLiteral("неверный ответ. ") + at(__LINE__) + QStringLiteral(", картинка ") + name);
        return;
    }
    const int status = outcome.response->statusCode;
    // Any status outside 200-299 ends this avatar without a row, so it is selected again at the
    // next sync.
    if (status < 200 || status > 299) {
        // A missing avatar stays missing: it is asked for again at every
        // sync, but reported once.
        if (!firstReportOf(QStringLiteral("avatar status ") + QString::number(status) + QLatin1Char(' ') + name))
            return;
        reportMessage(QStringLiteral("неверный статус код: ") + QString::number(status) + QStringLiteral(". ") +
                      at(__LINE__) + QStringLiteral(", картинка ") + name);
        return;
    }
    if (!outcome.payload || !outcome.payload->isValid()) {
        reportMessage(QStringLiteral("неверный ответ. ") + at(__LINE__) + QStringLiteral(" картинка ") + name);
        return;
    }
    // The name was checked by checkSafeFileName above, so the file lands directly inside
    // folderAvas.
    const StoredWorkFile stored = storeInWorkFolder(*outcome.payload, folderAvas, name);
    if (!stored.ok) {
        reportMessage(QStringLiteral("error writing file: ") + stored.errorText + QStringLiteral(", ") + at(__LINE__) +
                      QStringLiteral(" картинка ") + name);
        return;
    }
    // The row is written only after the file is stored, which makes the Avas row the sign that the
    // file is present.
    insertAva(name);
    qCDebug(lcMain, "загружена аватарка %s в %s", qUtf8Printable(name), qUtf8Printable(stored.url.toString()));
}

} // namespace

void ServiceDownloadAvas()
{
    qCDebug(lcMain, "event: DownloadAvas. START");

    const Selection recorded = fetchAvaNames();
    if (!recorded.names) {
        reportSelectionFailure(recorded.errorDescription, __LINE__);
        return;
    }
    const Selection missing = fetchMissingAvas(*recorded.names);
    if (!missing.names) {
        reportSelectionFailure(missing.errorDescription, __LINE__);
        return;
    }

    // Several authors may share one avatar: it is fetched once. An author
    // without an avatar (an empty name) has nothing to fetch.
    QStringList unique = *missing.names;
    // removeDuplicates keeps the first occurrence of each name, so fetches follow the authors'
    // fetch order.
    unique.removeDuplicates();
    unique.removeAll(QString());
    if (!unique.isEmpty()) {
        // The folder is created only when there is at least one avatar to fetch.
        createFolderIfNotExists(folderAvas);
        for (const QString &name : unique)
            downloadAvatar(name);
    }
    qCDebug(lcMain, "event: DownloadAvas. DONE");
}

void downloadAvasAsync()
{
    queueDownloadAvas().async([] { ServiceDownloadAvas(); });
}

} // namespace tsy
