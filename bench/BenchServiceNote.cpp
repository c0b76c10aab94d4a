/*
 * Builds benchmark notes shaped like the service's data and writes them into a store. serviceNote
 * starts from randomNote and adds the extra rows; insertServiceNote then inserts the note followed
 * by its links and files. The random generator is drawn from in a fixed order, so the same seed
 * and indexes always give the same notes.
 */
#include "BenchServiceNote.h"

#include "BenchText.h"
#include "store/StoreContext.h"

namespace tsy::bench
{

namespace
{

// Link ids are the note's postId plus "_l" and k, so a note's two links end in "_l0" and "_l1".
// The URL path is random words with their spaces turned into slashes.
Links randomLink(QRandomGenerator &rng, const Notes &note, int k)
{
    static const QStringList hosts = {QStringLiteral("www.example.org"), QStringLiteral("news.example.com"),
                                      QStringLiteral("docs.example.net"), QStringLiteral("video.example.tv")};
    Links link;
    link.linkId = note.postId + QStringLiteral("_l%1").arg(k);
    link.postId = note.postId;
    link.linkUrl = QStringLiteral("https://%1/%2").arg(hosts[rng.bounded(int(hosts.size()))],
                                                       randomText(rng, 10 + rng.bounded(50)).trimmed().replace(' ', '/'));
    link.title = randomText(rng, 16 + rng.bounded(64)).trimmed();
    link.tsCreated = note.tsCreated;
    return link;
}

// A picture of 100 KB-4 MB, or a document of 10 KB-10 MB.
Files randomFile(QRandomGenerator &rng, const Notes &note, bool picture)
{
    static const QStringList pictures = {QStringLiteral("jpg"), QStringLiteral("png")};
    static const QStringList documents = {QStringLiteral("pdf"), QStringLiteral("docx"), QStringLiteral("zip"),
                                          QStringLiteral("txt")};
    const QStringList &extensions = picture ? pictures : documents;
    Files file;
    // The "_f0" suffix means a note carries at most one file.
    file.fileId = note.postId + QStringLiteral("_f0");
    file.postId = note.postId;
    file.fileName = randomText(rng, 6 + rng.bounded(20)).trimmed() + QLatin1Char('.') +
                    extensions[rng.bounded(int(extensions.size()))];
    // Pictures are 100,000 to 4,099,999 bytes and documents 10,000 to 10,009,999 bytes.
    file.fileSize = picture ? 100000 + rng.bounded(4000000) : 10000 + rng.bounded(10000000);
    file.tsCreated = note.tsCreated;
    file.storageId = QStringLiteral("s3");
    return file;
}

} // namespace

ServiceNote serviceNote(QRandomGenerator &rng, int index)
{
    ServiceNote shaped;
    Notes &note = shaped.note;
    note = randomNote(rng, index);
    // Indexes 499, 999, 1499 and so on, one note in 500.
    if (index % 500 == 499)
        note.title = randomText(rng, 2000 + rng.bounded(3000));
    // bounded(10) yields 0-9, so 0, 1 or 2 picks about 30% of the notes.
    if (rng.bounded(10) < 3)
        note.privateComment = randomText(rng, 20 + rng.bounded(1000));
    for (int k = 0; k < 2; ++k)
        shaped.links.append(randomLink(rng, note, k));
    // Indexes 10, 30, 50, 70 and so on get a file; only 10, 50, 90 (index % 40 == 10) get a
    // picture, so every other attachment is one.
    if (index % 20 == 10)
        shaped.files.append(randomFile(rng, note, index % 40 == 10));
    return shaped;
}

void insertServiceNote(StoreContext &context, const ServiceNote &shaped)
{
    // The note goes in first, then its links and files, which all share its postId; nothing is
    // saved here.
    Notes note = shaped.note;
    context.insert(note);
    for (Links link : shaped.links)
        context.insert(link);
    for (Files file : shaped.files)
        context.insert(file);
}

Notes insertServiceNote(StoreContext &context, QRandomGenerator &rng, int index)
{
    // Drawing through serviceNote keeps the generator's sequence identical to a direct serviceNote
    // call for the same index.
    const ServiceNote shaped = serviceNote(rng, index);
    insertServiceNote(context, shaped);
    return shaped.note;
}

} // namespace tsy::bench
