#include "LogCapture.h"
#include "TestStore.h"
#include "platform/Completion.h"
#include "store/NoteFacts.h"
#include "store/NoteSearch.h"
#include "store/SearchIndexer.h"
#include "store/SearchText.h"
#include "store/StoreSchema.h"
#include "store/TitleOrder.h"
#include "tst_notes_fixture.h"

#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>

using namespace notestest;

namespace
{

QStringList titles(const QList<Notes> &notes)
{
    QStringList out;
    for (const Notes &n : notes)
        out << n.title;
    return out;
}

Notes saved(const QString &id, const QString &title, qint64 tsSaved, const QString &comment = {})
{
    Notes n = activeNote(ownId(id), title, comment);
    n.tsSaved = tsSaved;
    return n;
}

void link(const QString &linkId, const QString &postId, const QString &title)
{
    putRow(Links{0, ownId(linkId), QStringLiteral("https://example.org"), postId, title, 1});
}

// Titles whose ranking is easy to get wrong: case and accents in prefixes,
// decomposed letters, letters whose lower case is longer, characters above
// U+FFFF next to ones just below (UTF-16 and code point order differ there),
// equal titles, empty titles.
const QStringList trickyTitles{
    QStringLiteral("Lérot"),      QStringLiteral("lerot"),   QStringLiteral("LER"),
    QStringLiteral("lérot"),      QStringLiteral("LÉR"),     QStringLiteral("İler"),
    QStringLiteral("Straße ler"), QStringLiteral("😀 ler"),   QStringLiteral("！ ler"),
    QStringLiteral("ﬁ ler"),      QStringLiteral("x ler"),   QStringLiteral("x ler"),
    QStringLiteral("X LER"),      QStringLiteral("ΣΊΣ ler"), QString(),
    QStringLiteral("zzz"),        QStringLiteral("cler"),    QStringLiteral("Ölér"),
};

// Titles longer than the titles' index holds of them (TitleOrder.h), beside
// short ones: titles that share their whole heads and differ past them (by
// a letter, by case alone, by length), one whose key fills its head exactly,
// heads cut inside a character above U+FFFF, a title holding the searched
// letters only past its head and one beginning with them.
QStringList longHeadTitles()
{
    const QString head(titleTextHeadChars, QLatin1Char('a'));
    const QString shorter(titleTextHeadChars - 1, QLatin1Char('a'));
    const QString past = head + QStringLiteral("aaaa");
    return {past + QStringLiteral("b"),
            past + QStringLiteral("a"),
            past.toUpper() + QStringLiteral("B"),
            past,
            head,
            shorter,
            shorter + QStringLiteral("😀"),
            shorter + QStringLiteral("😀b"),
            shorter + QStringLiteral("！"),
            QStringLiteral("ab"),
            QStringLiteral("b"),
            QString(titleTextHeadChars + 100, QLatin1Char('x')) + QStringLiteral(" lér"),
            QStringLiteral("Lér ") + QString(titleTextHeadChars + 100, QLatin1Char('y')),
            QStringLiteral("a") + QString(titleTextHeadChars + 100, QChar(0xE9))};
}

// Bytes each index of the store takes, by name.
QHash<QString, qint64> indexBytes(StoreContext &context)
{
    QHash<QString, qint64> bytes;
    context.select(QStringLiteral("SELECT name, sum(pgsize) FROM dbstat WHERE name IN "
                                  "(SELECT name FROM sqlite_schema WHERE type = 'index') GROUP BY name"),
                   {}, [&bytes](const QSqlQuery &q) { bytes.insert(q.value(0).toString(), q.value(1).toLongLong()); });
    return bytes;
}

// The most any index may take in a store of a few notes, however long
// their texts: a few pages.
constexpr qint64 boundedIndexBytes = 64 * 1024;

// The notes of the store that the storage search must find for `text`, in
// the order the ranking gives them when done over every match in memory:
// newest saved first, then ranked with a stable sort, cut after limit + 1.
QStringList referenceSearch(const QString &text, int limit, StoreContext &context = viewContext())
{
    const auto all =
        context.fetch<Notes>(Predicate::equals("idPostStatus", int(PostStatus::active)), {descending("tsSaved")});
    QList<Notes> matches;
    for (const Notes &n : all.value())
        if (containsFolded(n.title, text) || containsFolded(n.comment, text) ||
            containsFolded(n.privateComment, text) || n.postId == text)
            matches << n;
    sortSearchedNotes(matches, text);
    if (matches.size() > limit + 1)
        matches.resize(limit + 1);
    return postIds(matches);
}

// Puts one active note per tricky title (twice over, saved at other times),
// with the text in the comment of the ones whose title lacks it.
void putTrickyNotes()
{
    StoreContext &view = viewContext();
    for (int round = 0; round < 2; ++round) {
        for (qsizetype i = 0; i < trickyTitles.size(); ++i) {
            Notes n = saved(QStringLiteral("t%1_%2").arg(round).arg(i), trickyTitles[i], (i * 7 + round * 3) % 11,
                            QStringLiteral("comment with lér inside"));
            view.insert(n);
        }
    }
    saveContextUi();
}

// The postIds the storage search finds for `text`, sorted.
QStringList listSearch(PersistenceController &store, const QString &text)
{
    QStringList ids = postIds(getNotesListSearchedFromUi(store, 100, text));
    ids.sort();
    return ids;
}

// Links whose titles are found through the links' index itself (not by
// scanning the ones waiting for it).
qint64 indexedLinksMatching(StoreContext &context, const QString &foldedText)
{
    qint64 count = -1;
    context.select(QStringLiteral("SELECT count(*) FROM LinksSearchIndex WHERE LinksSearchIndex MATCH ?"),
                   {QLatin1Char('"') + foldedText + QLatin1Char('"')},
                   [&count](const QSqlQuery &q) { count = q.value(0).toLongLong(); });
    return count;
}

// The rowids the index `index` names for one folded trigram, sorted.
QList<qint64> indexedRowids(const char *index, const QString &trigram, StoreContext &context = viewContext())
{
    QList<qint64> rowids;
    context.select(QStringLiteral("SELECT rowid FROM %1 WHERE %1 MATCH ? ORDER BY rowid").arg(QLatin1String(index)),
                   {QLatin1Char('"') + trigram + QLatin1Char('"')},
                   [&rowids](const QSqlQuery &q) { rowids << q.value(0).toLongLong(); });
    return rowids;
}

// The rowids of the notes whose titles (or any of whose texts) hold one
// folded trigram, sorted: what the titles' (or the notes') index must name.
QList<qint64> rowidsHolding(const QString &trigram, bool titlesOnly, StoreContext &context = viewContext())
{
    QList<qint64> rowids;
    const QString sql =
        titlesOnly ? QStringLiteral("SELECT rowid FROM Notes WHERE instr(titleFolded, ?) ORDER BY rowid")
                   : QStringLiteral("SELECT rowid FROM Notes WHERE instr(titleFolded, ?) OR "
                                    "instr(tsy_fold(comment), ?) OR instr(tsy_fold(privateComment), ?) ORDER BY rowid");
    const QVariantList arguments = titlesOnly ? QVariantList{trigram} : QVariantList{trigram, trigram, trigram};
    context.select(sql, arguments, [&rowids](const QSqlQuery &q) { rowids << q.value(0).toLongLong(); });
    return rowids;
}

// The schema version `store` records.
qint64 schemaVersion(PersistenceController &store)
{
    qint64 version = 0;
    store.viewContext().select(QStringLiteral("PRAGMA user_version"), {},
                               [&](const QSqlQuery &q) { version = q.value(0).toLongLong(); });
    return version;
}

// Puts the note "n" titled "note" with `comment` into `store` and waits
// until it is indexed; false if it never is.
bool putIndexedNote(PersistenceController &store, const QString &comment)
{
    Notes n = saved(QStringLiteral("n"), QStringLiteral("note"), 1, comment);
    store.viewContext().insert(n);
    store.saveContextUi();
    return QTest::qWaitFor([&store] { return pendingSearchIndexCount(store.viewContext()).value() == 0; }, 10000);
}

// A text of `chars` letters and spaces, its own for every `seed`: many
// trigrams, as a note's text has.
QString varied(quint32 seed, int chars)
{
    QString text;
    text.reserve(chars);
    for (int i = 0; i < chars; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const quint32 pick = (seed >> 16) % 30;
        text += pick >= 26 ? QLatin1Char(' ') : QLatin1Char(char('a' + pick));
    }
    return text;
}

// Bytes the notes' two indexes take.
qint64 notesIndexBytes(StoreContext &context)
{
    qint64 bytes = 0;
    context.select(QStringLiteral("SELECT (SELECT sum(length(block)) FROM NotesSearchIndex_data) + "
                                  "(SELECT sum(length(block)) FROM NotesSearchIndexTitles_data)"),
                   {}, [&bytes](const QSqlQuery &q) { bytes = q.value(0).toLongLong(); });
    return bytes;
}

qint64 pragmaValue(StoreContext &context, const char *pragma)
{
    qint64 value = -1;
    context.select(QStringLiteral("PRAGMA ") + QLatin1String(pragma), {},
                   [&value](const QSqlQuery &q) { value = q.value(0).toLongLong(); });
    return value;
}

// Whether every note is indexed and the indexes' upkeep is done.
bool indexSettled(StoreContext &context)
{
    return pendingSearchIndexCount(context).value() == 0 && !searchIndexCompactionDue(context).value() &&
           pragmaValue(context, "freelist_count") <= freePagesPerStep / 4;
}

// The child of linksWaitingOutliveAKill: puts a note with two links into
// the store at `path` with the indexer held back, says so, and waits to be
// killed.
[[noreturn]] void queueLinksAndWait(const QString &path)
{
    PersistenceController store(path);
    store.pauseSearchIndexing(true);
    Notes n = activeNote(QStringLiteral("k_note"), QStringLiteral("plain"));
    store.viewContext().insert(n);
    for (const char *id : {"k_l1", "k_l2"}) {
        Links l{0, QLatin1String(id), QStringLiteral("https://example.org"), n.postId, QStringLiteral("Quokka trail"),
                1};
        store.viewContext().insert(l);
    }
    store.saveContextUi();
    std::printf("queued\n");
    std::fflush(stdout);
    for (;;)
        QThread::sleep(60);
}

} // namespace

class TestNotesSearch : public QObject
{
    Q_OBJECT
  private Q_SLOTS:
    void initTestCase()
    {
        const QString killedStore = qEnvironmentVariable("TSY_QUEUED_LINKS_STORE");
        if (!killedStore.isEmpty())
            queueLinksAndWait(killedStore); // does not return
        signIn();
    }
    void init() { clearStore(); }

    void limitDecidesWhetherLinksAreSearched_data()
    {
        QTest::addColumn<int>("textMatches");
        QTest::addColumn<int>("expectedSize");
        QTest::addColumn<bool>("linkNoteFound");
        QTest::newRow("150 matches: no link search") << 150 << 101 << false;
        QTest::newRow("100 matches: topped up from links") << 100 << 101 << true;
        QTest::newRow("3 matches") << 3 << 4 << true;
    }

    // The limit is the highest index kept; the link search runs only
    // when the text search found limit notes or fewer.
    void limitDecidesWhetherLinksAreSearched()
    {
        QFETCH(int, textMatches);
        QFETCH(int, expectedSize);
        QFETCH(bool, linkNoteFound);
        StoreContext &view = viewContext();
        for (int i = 0; i < textMatches; ++i) {
            Notes n = saved(QStringLiteral("n%1").arg(i), QStringLiteral("n%1").arg(i, 3, 10, QLatin1Char('0')), i,
                            QStringLiteral("... qzx ..."));
            view.insert(n);
        }
        saveContextUi();
        // Would rank first of all (alphabetically) if the link search ran.
        put(saved(QStringLiteral("viaLink"), QStringLiteral("aaa"), 0));
        link(QStringLiteral("l"), ownId("viaLink"), QStringLiteral("QZX docs"));

        const QList<Notes> found =
            getNotesListSearchedFromUi(PersistenceController::shared(), 100, QStringLiteral("qzx"));
        QCOMPARE(found.size(), expectedSize);
        QCOMPARE(postIds(found).contains(ownId("viaLink")), linkNoteFound);
        if (linkNoteFound)
            QCOMPARE(found.first().postId, ownId("viaLink"));
    }

    void linkMatchesAndIdMatches()
    {
        put(saved(QStringLiteral("both"), QStringLiteral("t1"), 3, QStringLiteral("has needle")));
        link(QStringLiteral("l1"), ownId("both"), QStringLiteral("needle link"));
        link(QStringLiteral("l2"), ownId("both"), QStringLiteral("another needle"));
        Notes binned = saved(QStringLiteral("binned"), QStringLiteral("needle in bin"), 4);
        binned.idPostStatus = PostStatus::inBin;
        put(binned);
        link(QStringLiteral("l3"), ownId("binned"), QStringLiteral("needle"));
        put(saved(QStringLiteral("onlyLink"), QStringLiteral("t2"), 2));
        link(QStringLiteral("l4"), ownId("onlyLink"), QStringLiteral("NEEDLE"));
        Notes secret = saved(QStringLiteral("private"), QStringLiteral("t3"), 1);
        secret.privateComment = QStringLiteral("needle kept private");
        put(secret);

        QCOMPARE(
            sorted(postIds(getNotesListSearchedFromUi(PersistenceController::shared(), 100, QStringLiteral("needle")))),
            sorted({ownId("both"), ownId("onlyLink"), ownId("private")}));
        // The text equal to a postId finds that note.
        QCOMPARE(postIds(getNotesListSearchedFromUi(PersistenceController::shared(), 100, ownId("onlyLink"))),
                 QStringList{ownId("onlyLink")});
        QVERIFY(getNotesListSearchedFromUi(PersistenceController::shared(), 100, QString()).isEmpty());
        QVERIFY(getNotesListSearchedFromUi(PersistenceController::shared(), 10, std::nullopt).isEmpty());
    }

    // Prefix, then contains, then the rest; equal titles keep tsSaved order.
    void rankingGroupsPrefixContainsRest()
    {
        put(saved(QStringLiteral("zebra"), QStringLiteral("Zebra foo"), 6));
        put(saved(QStringLiteral("foobar"), QStringLiteral("foo bar"), 5));
        put(saved(QStringLiteral("food"), QStringLiteral("Food"), 4));
        put(saved(QStringLiteral("comment"), QStringLiteral("abc"), 3, QStringLiteral("about foo")));
        put(saved(QStringLiteral("FOO"), QStringLiteral("FOO"), 2));
        put(saved(QStringLiteral("same1"), QStringLiteral("Same fóo"), 1));
        put(saved(QStringLiteral("same2"), QStringLiteral("Same fóo"), 7));
        const QList<Notes> found =
            getNotesListSearchedFromUi(PersistenceController::shared(), 100, QStringLiteral("Foo"));
        QCOMPARE(postIds(found), (QStringList{ownId("FOO"), ownId("foobar"), ownId("food"), ownId("same2"),
                                              ownId("same1"), ownId("zebra"), ownId("comment")}));
    }

    void caseAndDiacriticsAreIgnored_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("found");
        QTest::newRow("é finds e") << "Café crème"
                                   << "cafe creme" << true;
        QTest::newRow("e finds é") << "cafe"
                                   << "CAFÉ" << true;
        QTest::newRow("decomposed é") << "cafe\u0301"
                                      << "café" << true;
        QTest::newRow("ß and ss") << "Straße"
                                  << "STRASSE" << true;
        QTest::newRow("Greek final sigma") << "ΣΊΣΥΦΟΣ"
                                           << "σισυφος" << true;
        QTest::newRow("Cyrillic ё") << "ЁЛКА"
                                    << "елка" << true;
        QTest::newRow("Polish ł") << "Łódź"
                                  << "lodz" << true;
        QTest::newRow("Danish ø") << "Øresund"
                                  << "oresund" << true;
        QTest::newRow("Vietnamese") << "Tiếng Việt"
                                    << "tieng viet" << true;
        QTest::newRow("dotted capital I") << "İstanbul"
                                          << "istanbul" << true;
        QTest::newRow("one letter") << "Café"
                                    << "É" << true;
        QTest::newRow("ß typed") << "STRASSE"
                                 << "ß" << true;
        QTest::newRow("two letters") << "Øresund"
                                     << "OR" << true;
        QTest::newRow("two letters absent") << "cafe"
                                            << "ce" << false;
        QTest::newRow("different letter") << "cafe"
                                          << "caff" << false;
        QTest::newRow("only a mark") << "café"
                                     << "\u0301" << false;
        QTest::newRow("percent literal") << "100% sure"
                                         << "0% s" << true;
        QTest::newRow("percent is no wildcard") << "abcd"
                                                << "a%d" << false;
        QTest::newRow("underscore literal") << "a_b"
                                            << "a_b" << true;
        QTest::newRow("underscore is no wildcard") << "axb"
                                                   << "a_b" << false;
        QTest::newRow("quote") << "it's"
                               << "t's" << true;
        QTest::newRow("double quotes") << "say \"hi\" now"
                                       << "\"hi\"" << true;
        QTest::newRow("search syntax is literal") << "a*b OR c"
                                                  << "*b OR" << true;
        QTest::newRow("search syntax matches nothing else") << "abc"
                                                            << "ab*" << false;
        QTest::newRow("backslash") << "C:\\temp"
                                   << ":\\t" << true;
        QTest::newRow("SQL in the text") << "x"
                                         << "') OR 1=1 --" << false;
    }

    // "é" matches "e", case is ignored, special characters match literally.
    void caseAndDiacriticsAreIgnored()
    {
        QFETCH(QString, stored);
        QFETCH(QString, typed);
        QFETCH(bool, found);
        put(saved(QStringLiteral("title"), stored, 1));
        put(saved(QStringLiteral("other"), QStringLiteral("xyz 123"), 2));
        QCOMPARE(postIds(getNotesListSearchedFromUi(PersistenceController::shared(), 100, typed)),
                 found ? QStringList{ownId("title")} : QStringList());
        // The same rule for comments, private comments and link titles.
        clearStore();
        put(saved(QStringLiteral("comment"), {}, 1, stored));
        put(saved(QStringLiteral("viaLink"), {}, 2));
        link(QStringLiteral("l"), ownId("viaLink"), stored);
        QCOMPARE(sorted(postIds(getNotesListSearchedFromUi(PersistenceController::shared(), 100, typed))),
                 found ? sorted({ownId("comment"), ownId("viaLink")}) : QStringList());
    }

    // The search index follows every change of the texts.
    void searchFollowsEditsAndDeletions()
    {
        put(saved(QStringLiteral("a"), QStringLiteral("alpha beta"), 1));
        QCOMPARE(getNotesListSearchedFromUi(PersistenceController::shared(), 100, QStringLiteral("alpha")).size(), 1);
        Notes edited = noteById(ownId("a"));
        edited.title = QStringLiteral("gamma");
        edited.comment = QStringLiteral("delta");
        viewContext().update(edited);
        saveContextUi();
        QVERIFY(getNotesListSearchedFromUi(PersistenceController::shared(), 100, QStringLiteral("alpha")).isEmpty());
        QCOMPARE(getNotesListSearchedFromUi(PersistenceController::shared(), 100, QStringLiteral("amm")).size(), 1);
        QCOMPARE(getNotesListSearchedFromUi(PersistenceController::shared(), 100, QStringLiteral("elt")).size(), 1);
        // The short texts too: the title's new letters, the comment's, none of the old title's.
        QVERIFY(getNotesListSearchedFromUi(PersistenceController::shared(), 100, QStringLiteral("ph")).isEmpty());
        QCOMPARE(getNotesListSearchedFromUi(PersistenceController::shared(), 100, QStringLiteral("mm")).size(), 1);
        QCOMPARE(getNotesListSearchedFromUi(PersistenceController::shared(), 100, QStringLiteral("lt")).size(), 1);
        edited.storagePosition = 4; // no text change
        viewContext().update(edited);
        saveContextUi();
        QCOMPARE(getNotesListSearchedFromUi(PersistenceController::shared(), 100, QStringLiteral("gamma")).size(), 1);
        viewContext().remove(edited);
        put(saved(QStringLiteral("b"), QStringLiteral("other"), 1));
        saveContextUi();
        QVERIFY(getNotesListSearchedFromUi(PersistenceController::shared(), 100, QStringLiteral("gamma")).isEmpty());
        QVERIFY(getNotesListSearchedFromUi(PersistenceController::shared(), 100, QStringLiteral("mm")).isEmpty());
    }

    void rankingIsTheInMemoryRanking_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("limit");
        QTest::newRow("three letters, all kept") << QStringLiteral("ler") << 100;
        QTest::newRow("three letters, cut") << QStringLiteral("lér") << 7;
        QTest::newRow("upper case") << QStringLiteral("LER") << 100;
        QTest::newRow("one letter") << QStringLiteral("l") << 9;
        QTest::newRow("one letter, fewer titles than kept") << QStringLiteral("l") << 100;
        QTest::newRow("one letter, in no title") << QStringLiteral("w") << 100;
        QTest::newRow("two letters") << QStringLiteral("Le") << 100;
        QTest::newRow("two letters, cut among the comment matches") << QStringLiteral("ér") << 20;
        QTest::newRow("two letters, cut among the title matches") << QStringLiteral("er") << 4;
        QTest::newRow("longer lower case") << QStringLiteral("İ") << 100;
        QTest::newRow("decomposed") << QStringLiteral("lér") << 100;
        QTest::newRow("emoji") << QStringLiteral("😀") << 100;
    }

    // Texts of characters below U+0300 fold one character at a time; the
    // result is the full fold's (a trailing combining mark sends a text
    // through the full fold and changes nothing of it).
    void shortcutFoldIsTheFullFold()
    {
        QString every;
        for (char16_t c = 1; c < 0x300; ++c)
            every += QChar(c);
        for (const QString &text :
             {every, QStringLiteral("Straße İstanbul ǰ ŉ µ Øresund Łódź ǅ ſ"), QStringLiteral("plain ascii words")}) {
            const QString full = foldForSearch(text + QChar(0x0301));
            QCOMPARE(foldForSearch(text), full);
        }
    }

    void utf8ContainsIsTheFullFold_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("needle");
        const QString filler(5000, QLatin1Char('x'));
        QTest::newRow("plain") << "Crème Brûlée"
                               << "brulee";
        QTest::newRow("absent") << "Crème Brûlée"
                                << "creme x";
        QTest::newRow("ß folds to ss") << "STRAßE"
                                       << "strasse";
        QTest::newRow("decomposed later on") << QString(filler + "Cafe\u0301 lé") << "café l";
        QTest::newRow("combining after a match") << QString("lérot " + filler + "e\u0301") << "lero";
        QTest::newRow("at the very end") << QString(filler + "end") << "xend";
        QTest::newRow("beyond the end") << QString(filler + "en") << "end";
        QTest::newRow("greek and cyrillic") << "ΣΊΣΥΦΟΣ ЁЛКА"
                                            << "σισυφος ел";
        QTest::newRow("emoji") << "a 😀 b"
                               << "😀 b";
        QTest::newRow("empty text") << ""
                                    << "a";
    }

    // The SQL function the comments are searched with answers as folding the
    // whole text would.
    void utf8ContainsIsTheFullFold()
    {
        QFETCH(QString, text);
        QFETCH(QString, needle);
        const QByteArray utf8 = text.toUtf8();
        const QByteArray folded = foldForSearch(needle).toUtf8();
        QCOMPARE(foldedUtf8Contains(std::string_view(utf8.constData(), size_t(utf8.size())),
                                    std::string_view(folded.constData(), size_t(folded.size()))),
                 containsFolded(text, needle));
    }

    // Wherever the match falls, also across the blocks the text is folded in.
    void utf8ContainsAtEveryOffset()
    {
        const QByteArray needles[] = {foldForSearch(QStringLiteral("aaeret")).toUtf8(), QByteArray("bsst")};
        for (int pad = 0; pad < 1100; ++pad) {
            const QByteArray texts[] = {QString(QString(pad, QLatin1Char('a')) + QStringLiteral("ÉRÊT")).toUtf8(),
                                        QString(QString(pad, QLatin1Char('b')) + QStringLiteral("ßt")).toUtf8()};
            for (int k = 0; k < 2; ++k) {
                const bool expected = pad >= (k == 0 ? 2 : 1);
                QVERIFY2(foldedUtf8Contains(std::string_view(texts[k].constData(), size_t(texts[k].size())),
                                            std::string_view(needles[k].constData(), size_t(needles[k].size()))) ==
                             expected,
                         qPrintable(QStringLiteral("pad %1, case %2").arg(pad).arg(k)));
            }
        }
    }

    // Notes whose titles gain or lose the text move between the titles
    // that rank first and the rest, indexed or waiting, whether many notes
    // hold the text (the rest read in the titles' order) or few do (read
    // one by one), the answer cut or not.
    void titlesThatChangeMoveInTheRanking_data()
    {
        QTest::addColumn<int>("holding"); // of 60 notes, those holding the text
        QTest::addColumn<int>("limit");
        QTest::newRow("many hold it") << 60 << 100;
        QTest::newRow("many hold it, cut") << 60 << 4;
        QTest::newRow("few hold it") << 4 << 100;
        QTest::newRow("few hold it, cut") << 4 << 1;
    }
    void titlesThatChangeMoveInTheRanking()
    {
        QFETCH(int, holding);
        QFETCH(int, limit);
        const QString text = QStringLiteral("quêl");
        PersistenceController &store = PersistenceController::shared();
        const auto indexAll = [&] {
            QVERIFY(indexPendingNotes(viewContext(), 1000) >= 0);
            saveContextUi();
            QCOMPARE(pendingSearchIndexCount(viewContext()).value(), qint64(0));
        };
        const auto answerIsTheReference = [&](const char *when) {
            QVERIFY2(postIds(getNotesListSearchedFromUi(store, limit, text)) == referenceSearch(text, limit), when);
        };
        store.pauseSearchIndexing(true);
        struct Resume {
            ~Resume() { PersistenceController::shared().pauseSearchIndexing(false); }
        } resume;
        for (int i = 0; i < 60; ++i) {
            const bool holds = i < holding;
            // Every third holding note has the text in its title, the rest in the comment.
            const QString title =
                holds && i % 3 == 0 ? QStringLiteral("Quel %1").arg(i) : QStringLiteral("Note %1").arg(i);
            const QString comment = holds && i % 3 != 0 ? QStringLiteral("a quel in it") : QStringLiteral("nothing");
            Notes note = saved(QStringLiteral("n%1").arg(i), title, i % 7, comment);
            viewContext().insert(note);
        }
        saveContextUi();
        answerIsTheReference("all waiting");
        indexAll();
        answerIsTheReference("all indexed");

        // A title gains the text, another loses it (its comment keeps it),
        // a third loses it for good; a note holding it goes.
        Notes gains = noteById(ownId("n1"));
        gains.title = QStringLiteral("now QUEL");
        Notes loses = noteById(ownId("n3"));
        loses.title = QStringLiteral("plain");
        loses.comment = QStringLiteral("quel below");
        Notes gone = noteById(ownId("n0"));
        gone.title = QStringLiteral("gone");
        viewContext().update(gains);
        viewContext().update(loses);
        viewContext().update(gone);
        Notes removed = noteById(ownId("n2"));
        viewContext().remove(removed);
        saveContextUi();
        answerIsTheReference("changed, waiting");
        const QStringList all = postIds(getNotesListSearchedFromUi(store, 100, text));
        QVERIFY(all.contains(ownId("n1")) && all.contains(ownId("n3")));
        QVERIFY(!all.contains(ownId("n0")) && !all.contains(ownId("n2")));
        indexAll();
        answerIsTheReference("changed, indexed");
    }

    // The ranking the store does in SQL gives exactly the order of ranking
    // every match in memory, cut included.
    void rankingIsTheInMemoryRanking()
    {
        QFETCH(QString, text);
        QFETCH(int, limit);
        putTrickyNotes();
        QCOMPARE(postIds(getNotesListSearchedFromUi(PersistenceController::shared(), limit, text)),
                 referenceSearch(text, limit));
    }

    void longTitlesKeepTheirOrder_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("limit");
        QTest::newRow("one letter, through the titles' index") << QStringLiteral("a") << 100;
        QTest::newRow("one letter, cut") << QStringLiteral("a") << 5;
        QTest::newRow("two letters, past a head only") << QStringLiteral("lé") << 100;
        QTest::newRow("three letters, the others in the titles' order") << QStringLiteral("lér") << 100;
        QTest::newRow("three letters, cut among titles sharing their heads") << QStringLiteral("aaa") << 3;
    }

    // Titles longer than the titles' index holds are ranked and ordered as
    // in memory, by their whole titles, in the list search and in the
    // parent search.
    void longTitlesKeepTheirOrder()
    {
        QFETCH(QString, text);
        QFETCH(int, limit);
        const QStringList titles = longHeadTitles();
        StoreContext &view = viewContext();
        for (int round = 0; round < 2; ++round)
            for (qsizetype i = 0; i < titles.size(); ++i) {
                // (No two saved at the same time: equal titles go by save time.)
                Notes n = saved(QStringLiteral("t%1_%2").arg(round).arg(i), titles[i],
                                (i * 3) % titles.size() + round * titles.size(), QStringLiteral("a b lér aaa"));
                view.insert(n);
            }
        saveContextUi();
        PersistenceController &store = PersistenceController::shared();
        const QStringList expected = referenceSearch(text, limit);
        QCOMPARE(postIds(getNotesListSearchedFromUi(store, limit, text)), expected);
        QCOMPARE(postIds(getNotesSearchedTitlesFromUi(store, limit, text, QString(), QString(), uid)), expected);
    }

    // The titles' index holds the heads of the titles, and no index holds a
    // long text whole: a note with texts of a megabyte leaves every index a
    // few pages.
    void indexesHoldNoLongTextWhole()
    {
        const QString longText = varied(5, 1'000'000);
        Notes n = saved(QStringLiteral("long"), longText, 1, longText);
        n.privateComment = longText;
        put(n);
        put(saved(QStringLiteral("short"), QStringLiteral("Short"), 2));
        putRow(Links{0, ownId("link"), QStringLiteral("https://example.org/") + longText, n.postId, longText, 1});
        putRow(Files{0, ownId("file"), longText, 1, n.postId, 1, QStringLiteral("s3"), QString(), 0});
        const QHash<QString, qint64> bytes = indexBytes(viewContext());
        QVERIFY(bytes.contains(QStringLiteral("Notes_titleOrder")));
        for (auto index = bytes.cbegin(); index != bytes.cend(); ++index)
            QVERIFY2(index.value() <= boundedIndexBytes,
                     qPrintable(QStringLiteral("%1: %2 bytes").arg(index.key()).arg(index.value())));
        QCOMPARE(postIds(getNotesListSearchedFromUi(PersistenceController::shared(), 100, QStringLiteral("s"))),
                 referenceSearch(QStringLiteral("s"), 100));
    }

    // The searches read the titles' order from the index, sorting no more
    // than titles of equal heads.
    void titlesOrderIsReadFromTheIndex()
    {
        QStringList plan;
        QVariantList arguments = titleRankArguments("a", "a");
        arguments << 2 << 101;
        QVERIFY(viewContext().select(QStringLiteral("EXPLAIN QUERY PLAN SELECT rowid FROM Notes INDEXED BY "
                                                    "Notes_titleOrder WHERE ") +
                                         titleRankSql() + QStringLiteral(" = ? AND idPostStatus = 1 ORDER BY ") +
                                         titleOrderSql() + QStringLiteral(" LIMIT ?"),
                                     arguments, [&plan](const QSqlQuery &q) { plan << q.value(3).toString(); }));
        const QByteArray shown = plan.join(QLatin1Char('\n')).toUtf8();
        const QRegularExpression readsTheIndex(QStringLiteral("^SCAN Notes USING (COVERING )?INDEX Notes_titleOrder$"));
        QVERIFY2(plan.indexOf(readsTheIndex) >= 0, shown.constData());
        QVERIFY2(!plan.contains(QStringLiteral("USE TEMP B-TREE FOR ORDER BY")), shown.constData());
    }

    // A store of schema 10 held the title keys whole in the titles' index:
    // opened, it has the index of heads, every note, and the same order.
    void titlesIndexOfAnOlderStoreIsMadeAnew()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("v10.sqlite"));
        const QStringList titles = longHeadTitles() + QStringList{varied(9, 300'000)};
        {
            PersistenceController old(path);
            old.pauseSearchIndexing(true);
            for (qsizetype i = 0; i < titles.size(); ++i) {
                Notes n = saved(QStringLiteral("t%1").arg(i), titles[i], i, QStringLiteral("a lér"));
                old.viewContext().insert(n);
            }
            old.saveContextUi();
            for (const char *statement :
                 {"DROP INDEX Notes_titleOrder",
                  "CREATE INDEX Notes_titleOrder ON Notes(titleSortKey, tsSaved DESC, idPostStatus, titleLowered, "
                  "titleFolded)",
                  "PRAGMA user_version = 10"})
                QVERIFY2(old.viewContext().select(QString::fromLatin1(statement), {}, [](const QSqlQuery &) {}),
                         statement);
            QVERIFY(indexBytes(old.viewContext()).value(QStringLiteral("Notes_titleOrder")) > boundedIndexBytes);
        }
        PersistenceController upgraded(path);
        StoreContext &view = upgraded.viewContext();
        QCOMPARE(schemaVersion(upgraded), qint64(storeSchemaVersion));
        QVERIFY(indexBytes(view).value(QStringLiteral("Notes_titleOrder")) <= boundedIndexBytes);
        const auto kept = view.fetch<Notes>();
        QVERIFY(kept);
        QCOMPARE(kept.value().size(), titles.size());
        for (const QString &text : {QStringLiteral("a"), QStringLiteral("lér")})
            QCOMPARE(postIds(getNotesListSearchedFromUi(upgraded, 100, text)), referenceSearch(text, 100, view));
    }

    // The parent search's background form answers what the view context
    // answers, and a search no longer wanted when its turn comes never runs.
    void backgroundSearchAnswersAsTheViewDoes()
    {
        putTrickyNotes();
        PersistenceController &store = PersistenceController::shared();
        QObject receiver;
        std::optional<QStringList> found;
        bool skippedAnswered = false;
        searchNoteTitlesInBackground(
            store, 3, QStringLiteral("l"), ownId("t0_0"), QString(), uid, [] { return false; },
            completeOn<QList<Notes>>(&receiver, [&](QList<Notes>) { skippedAnswered = true; }));
        searchNoteTitlesInBackground(
            store, 3, QStringLiteral("l"), ownId("t0_0"), QString(), uid, [] { return true; },
            completeOn<QList<Notes>>(&receiver, [&](QList<Notes> titles) { found = postIds(titles); }));
        QTRY_VERIFY(found);
        QCOMPARE(*found,
                 postIds(getNotesSearchedTitlesFromUi(store, 3, QStringLiteral("l"), ownId("t0_0"), QString(), uid)));
        QCOMPARE(found->size(), 4);
        QVERIFY(!skippedAnswered);
    }

    // The rows' form finds what the list search finds, its texts cut as a
    // list's own read cuts them (a title of a character above U+FFFF at the
    // cut included), with the extras the rows show; asked to, it answers the
    // first rows before all of them.
    void backgroundRowsAreTheListsRows_data()
    {
        QTest::addColumn<int>("firstRows");
        QTest::newRow("all at once") << 0;
        QTest::newRow("the first rows, then all") << 2;
        QTest::newRow("first rows holding all") << 100;
    }
    void backgroundRowsAreTheListsRows()
    {
        QFETCH(int, firstRows);
        putTrickyNotes();
        Notes parent = saved(QStringLiteral("p"), QStringLiteral("Parent"), 1);
        Notes child = saved(QStringLiteral("c"), QStringLiteral("lér child"), 2);
        child.idParent = parent.postId;
        putRow(parent);
        putRow(child);
        link(QStringLiteral("l"), ownId(QStringLiteral("t0_1")), QStringLiteral("A link"));
        saveContextUi();
        PersistenceController &store = PersistenceController::shared();
        const TextCut cut{{QStringLiteral("title"), QStringLiteral("comment")}, 2};
        QObject receiver;
        QList<SearchedNoteRows> answers;
        bool skippedAnswered = false;
        searchNoteRowsInBackground(
            store, 100, QStringLiteral("lér"), cut, firstRows, [] { return true; },
            completeOn<SearchedNoteRows>(&receiver, [&](SearchedNoteRows rows) { answers.append(rows); }));
        searchNoteRowsInBackground(
            store, 100, QStringLiteral("lér"), cut, firstRows, [] { return false; },
            completeOn<SearchedNoteRows>(&receiver, [&](SearchedNoteRows) { skippedAnswered = true; }));
        QTRY_VERIFY(!answers.isEmpty() && answers.last().whole);
        QVERIFY(!skippedAnswered);
        const QStringList ids = referenceSearch(QStringLiteral("lér"), 100);
        QVERIFY(ids.size() > 2);
        const bool inTwo = firstRows > 0 && firstRows < ids.size();
        QCOMPARE(answers.size(), inTwo ? 2 : 1);
        if (inTwo) {
            const SearchedNoteRows &head = answers.first();
            QVERIFY(!head.whole);
            QCOMPARE(postIds(head.notes), ids.first(firstRows));
            // (counted, or answered as soon as they were ranked, before all were)
            QVERIFY(head.foundCount == ids.size() || head.foundCount == -1);
            QCOMPARE(QSet<QString>(head.extras.keyBegin(), head.extras.keyEnd()),
                     QSet<QString>(ids.begin(), ids.begin() + firstRows));
        }
        const SearchedNoteRows &found = answers.last();
        QCOMPARE(postIds(found.notes), ids);
        QCOMPARE(found.foundCount, ids.size());
        QVERIFY(ids.contains(child.postId));

        const auto read = viewContext().fetch<Notes>(Predicate::in("postId", ids), {}, -1, cut);
        QVERIFY(read);
        QHash<QString, Notes> listRead;
        QList<NoteRowKey> keys;
        for (const Notes &n : read.value())
            listRead.insert(n.postId, n);
        for (const Notes &n : found.notes) {
            QCOMPARE(n, listRead.value(n.postId));
            keys.append({n.postId, n.idParent});
        }
        const auto extras = readNoteRowExtras(viewContext(), keys);
        QVERIFY(extras);
        QCOMPARE(found.extras, extras.value());
        QCOMPARE(found.extras.value(child.postId).parentTitle, QStringLiteral("Parent"));
        QCOMPARE(found.extras.value(ownId(QStringLiteral("t0_1"))).links.size(), 1);
    }

    // A store written before the title keys existed gets them when opened:
    // its notes are found and ranked as new ones are.
    void upgradedStoreRanksOldNotes()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("old.sqlite"));
        QStringList expected;
        {
            PersistenceController old(path);
            StoreContext &view = old.viewContext();
            for (qsizetype i = 0; i < trickyTitles.size(); ++i) {
                Notes n = saved(QStringLiteral("t%1").arg(i), trickyTitles[i], i % 5, QStringLiteral("lér"));
                view.insert(n);
            }
            old.saveContextUi();
        }
        {
            // The columns and version of the earlier store.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("downgrade"));
            db.setDatabaseName(path);
            QVERIFY(db.open());
            QSqlQuery q(db);
            QVERIFY(q.exec(QStringLiteral("DROP INDEX Notes_titleOrder")));
            QVERIFY(q.exec(QStringLiteral("ALTER TABLE Notes DROP COLUMN titleLowered")));
            QVERIFY(q.exec(QStringLiteral("ALTER TABLE Notes DROP COLUMN titleSortKey")));
            QVERIFY(q.exec(QStringLiteral("PRAGMA user_version = 1")));
            q.finish();
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("downgrade"));

        PersistenceController upgraded(path);
        // Through the trigram index, and through the titles' index made when the store opened.
        for (const QString &text : {QStringLiteral("ler"), QStringLiteral("l")}) {
            const QList<Notes> found = getNotesListSearchedFromUi(upgraded, 100, text);
            QCOMPARE(found.size(), trickyTitles.size());
            QList<Notes> reference = found;
            std::sort(reference.begin(), reference.end(), [](const Notes &a, const Notes &b) {
                return a.tsSaved != b.tsSaved ? a.tsSaved > b.tsSaved : a.rowId < b.rowId;
            });
            sortSearchedNotes(reference, text);
            QCOMPARE(postIds(found), postIds(reference));
        }
        QCOMPARE(schemaVersion(upgraded), qint64(storeSchemaVersion));
    }

    // Notes not in the search index yet are found all the same and ranked
    // alike; so are indexed notes whose texts changed since.
    void notesNotIndexedYetAreFound()
    {
        PersistenceController &store = PersistenceController::shared();
        store.pauseSearchIndexing(true);
        struct Resume {
            ~Resume() { PersistenceController::shared().pauseSearchIndexing(false); }
        } resume;
        auto search = [&store](const QString &text) { return postIds(getNotesListSearchedFromUi(store, 100, text)); };
        putTrickyNotes();
        const qint64 marked = pendingSearchIndexCount(viewContext()).value();
        QCOMPARE(marked, 2 * trickyTitles.size());
        QCOMPARE(search(QStringLiteral("lér")), referenceSearch(QStringLiteral("lér"), 100));

        // Half of them indexed, the other half still waiting.
        QCOMPARE(indexPendingNotes(viewContext(), int(marked / 2)), int(marked / 2));
        saveContextUi();
        QCOMPARE(pendingSearchIndexCount(viewContext()).value(), marked - marked / 2);
        QCOMPARE(search(QStringLiteral("lér")), referenceSearch(QStringLiteral("lér"), 100));

        // An indexed note edited: found by its new text only.
        Notes edited = noteById(ownId("t0_0"));
        edited.title = QStringLiteral("renamed");
        edited.comment = QStringLiteral("quite different words");
        viewContext().update(edited);
        saveContextUi();
        QVERIFY(!search(QStringLiteral("lér")).contains(ownId("t0_0")));
        QCOMPARE(search(QStringLiteral("different")), QStringList{ownId("t0_0")});
        // An indexed note and a waiting one deleted: gone from the answers.
        viewContext().remove(noteById(ownId("t0_1")));
        viewContext().remove(noteById(ownId("t1_17")));
        saveContextUi();
        QCOMPARE(search(QStringLiteral("lér")), referenceSearch(QStringLiteral("lér"), 100));
        QVERIFY(!search(QStringLiteral("lér")).contains(ownId("t0_1")));

        // The indexer catches up; the answers stay the same.
        store.pauseSearchIndexing(false);
        QTRY_COMPARE_WITH_TIMEOUT(pendingSearchIndexCount(viewContext()).value(), qint64(0), 10000);
        QCOMPARE(search(QStringLiteral("lér")), referenceSearch(QStringLiteral("lér"), 100));
        QCOMPARE(search(QStringLiteral("different")), QStringList{ownId("t0_0")});
        QVERIFY(search(QStringLiteral("renamed")).contains(ownId("t0_0")));
    }

    void changedNotesLeaveNothingInTheIndex_data()
    {
        QTest::addColumn<QString>("change");
        for (const char *change :
             {"title", "comment", "private comment", "all texts twice", "deleted",
              "deleted, its row taken by a new note", "edited, then deleted", "sixty edited at once"})
            QTest::newRow(change) << QString::fromLatin1(change);
    }

    // An indexed note whose texts change, or that goes, is found by what it
    // holds now, never by what it held, while the index still has its old
    // entries and once the indexer has taken them out; the index then names
    // exactly the notes that hold each trigram, as one built anew would.
    void changedNotesLeaveNothingInTheIndex()
    {
        QFETCH(QString, change);
        PersistenceController &store = PersistenceController::shared();
        for (int i = 0; i < 60; ++i) {
            Notes n = saved(QStringLiteral("n%1").arg(i), QStringLiteral("Qqa title %1").arg(i), i,
                            QStringLiteral("comment zzb"));
            n.privateComment = QStringLiteral("private yyc");
            put(n);
        }
        QTRY_COMPARE_WITH_TIMEOUT(pendingSearchIndexCount(viewContext()).value(), qint64(0), 10000);
        store.pauseSearchIndexing(true);
        struct Resume {
            ~Resume() { PersistenceController::shared().pauseSearchIndexing(false); }
        } resume;

        const auto edit = [](int i, const std::function<void(Notes &)> &how) {
            Notes n = noteById(ownId(QStringLiteral("n%1").arg(i)));
            how(n);
            viewContext().update(n);
            saveContextUi();
        };
        const auto remove = [](int i) {
            viewContext().remove(noteById(ownId(QStringLiteral("n%1").arg(i))));
            saveContextUi();
        };
        if (change == QLatin1String("title")) {
            edit(0, [](Notes &n) { n.title = QStringLiteral("Www renamed"); });
        } else if (change == QLatin1String("comment")) {
            edit(0, [](Notes &n) { n.comment = QStringLiteral("comment www"); });
        } else if (change == QLatin1String("private comment")) {
            edit(0, [](Notes &n) { n.privateComment = QStringLiteral("private www"); });
        } else if (change == QLatin1String("all texts twice")) {
            edit(0, [](Notes &n) { n.title = n.comment = n.privateComment = QStringLiteral("first vvd"); });
            edit(0, [](Notes &n) { n.title = n.comment = n.privateComment = QStringLiteral("second www"); });
        } else if (change == QLatin1String("deleted")) {
            remove(59);
        } else if (change == QLatin1String("deleted, its row taken by a new note")) {
            // The last row's number is given again to the next note.
            const qint64 freed = noteById(ownId(QStringLiteral("n59"))).rowId;
            remove(59);
            put(saved(QStringLiteral("new"), QStringLiteral("New www"), 100));
            QCOMPARE(noteById(ownId(QStringLiteral("new"))).rowId, freed);
        } else if (change == QLatin1String("edited, then deleted")) {
            edit(3, [](Notes &n) { n.comment = QStringLiteral("comment www"); });
            remove(3);
        } else {
            for (int i = 0; i < 60; ++i)
                edit(i, [i](Notes &n) { n.title = QStringLiteral("Www %1").arg(i); });
        }

        const auto search = [&store](const QString &text) { return listSearch(store, text); };
        const QStringList probes{QStringLiteral("qqa"),        QStringLiteral("zzb"), QStringLiteral("yyc"),
                                 QStringLiteral("vvd"),        QStringLiteral("www"), QStringLiteral("qqa title"),
                                 QStringLiteral("private www")};
        const auto answersAreTheTexts = [&] {
            for (const QString &probe : probes) {
                QStringList expected = referenceSearch(probe, 100);
                expected.sort();
                QCOMPARE(search(probe), expected);
            }
        };
        answersAreTheTexts();
        if (QTest::currentTestFailed())
            return;

        store.pauseSearchIndexing(false);
        QTRY_COMPARE_WITH_TIMEOUT(pendingSearchIndexCount(viewContext()).value(), qint64(0), 10000);
        answersAreTheTexts();
        for (const char *trigram : {"qqa", "zzb", "yyc", "vvd", "www"}) {
            const QString t = QString::fromLatin1(trigram);
            QCOMPARE(indexedRowids(notesSearchIndex, t), rowidsHolding(t, false));
            QCOMPARE(indexedRowids(notesTitleSearchIndex, t), rowidsHolding(t, true));
        }
    }

    void longTextsAreIndexedAsFarAsTheIndexHolds_data()
    {
        QTest::addColumn<QString>("text");
        for (const char *text : {"title", "comment", "private comment"})
            QTest::newRow(text) << QString::fromLatin1(text);
    }

    // A text longer than the indexes hold is indexed up to that length (so
    // that one giant note keeps the write lock no longer than a small one),
    // and its note is found by what lies past it all the same, even by one
    // trigram; once it changes or goes, nothing of what it held is found
    // and the indexes name exactly the notes holding each trigram of their
    // starts.
    void longTextsAreIndexedAsFarAsTheIndexHolds()
    {
        QFETCH(QString, text);
        const auto setText = [&text](Notes &n, const QString &value) {
            if (text == QLatin1String("title"))
                n.title = value;
            else if (text == QLatin1String("comment"))
                n.comment = value;
            else
                n.privateComment = value;
        };
        const QString start = QStringLiteral("qqa ") + QString(indexedTextLength, QLatin1Char('x'));
        Notes n = saved(QStringLiteral("long"), QStringLiteral("Note"), 1);
        setText(n, start + QStringLiteral(" zzb past"));
        put(n);
        put(saved(QStringLiteral("short"), QStringLiteral("Other zzb"), 2));
        QTRY_COMPARE_WITH_TIMEOUT(pendingSearchIndexCount(viewContext()).value(), qint64(0), 10000);
        PersistenceController &store = PersistenceController::shared();
        QVERIFY(indexedRowids(notesSearchIndex, QStringLiteral("zzb")).size() == 1); // the short note only
        QCOMPARE(listSearch(store, QStringLiteral("zzb")), sorted({ownId("long"), ownId("short")}));
        QCOMPARE(listSearch(store, QStringLiteral("zzb past")), QStringList{ownId("long")});
        QCOMPARE(listSearch(store, QStringLiteral("qqa")), QStringList{ownId("long")});

        Notes changed = noteById(ownId("long"));
        setText(changed, QStringLiteral("now www"));
        viewContext().update(changed);
        saveContextUi();
        QTRY_COMPARE_WITH_TIMEOUT(pendingSearchIndexCount(viewContext()).value(), qint64(0), 10000);
        QCOMPARE(listSearch(store, QStringLiteral("zzb")), QStringList{ownId("short")});
        QVERIFY(listSearch(store, QStringLiteral("qqa")).isEmpty());
        QCOMPARE(listSearch(store, QStringLiteral("www")), QStringList{ownId("long")});
        for (const char *trigram : {"qqa", "xxx", "www", "zzb"}) {
            const QString t = QString::fromLatin1(trigram);
            QCOMPARE(indexedRowids(notesSearchIndex, t), rowidsHolding(t, false));
            QCOMPARE(indexedRowids(notesTitleSearchIndex, t), rowidsHolding(t, true));
        }

        setText(changed = noteById(ownId("long")), start + QStringLiteral(" zzb again"));
        viewContext().update(changed);
        saveContextUi();
        viewContext().remove(noteById(ownId("long")));
        saveContextUi();
        QTRY_COMPARE_WITH_TIMEOUT(pendingSearchIndexCount(viewContext()).value(), qint64(0), 10000);
        QCOMPARE(listSearch(store, QStringLiteral("zzb")), QStringList{ownId("short")});
        QVERIFY(indexedRowids(notesSearchIndex, QStringLiteral("qqa")).isEmpty());
        QVERIFY(indexedRowids(notesTitleSearchIndex, QStringLiteral("qqa")).isEmpty());
    }

    // A store of schema 9 indexed long texts whole, and keeps whole the old
    // texts of a changed note: opened, it takes those entries out with the
    // texts they were made of and indexes the notes again, so that nothing
    // they held stays in the indexes.
    void wholeLongTextsOfAnOlderStoreAreTakenOut()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("v9.sqlite"));
        const QString longText = QString(indexedTextLength, QLatin1Char('x'));
        {
            PersistenceController old(path);
            old.pauseSearchIndexing(true);
            for (const char *id : {"kept", "edited"}) {
                Notes n = saved(QString::fromLatin1(id), QStringLiteral("Qqa ") + longText + QStringLiteral(" zzb"), 1,
                                longText + QStringLiteral(" yyc"));
                old.viewContext().insert(n);
            }
            old.saveContextUi();
            // Indexed whole, as that version did.
            for (const char *statement :
                 {"INSERT INTO NotesSearchIndex(rowid, titleFolded, commentFolded, privateCommentFolded) "
                  "SELECT rowid, titleFolded, tsy_fold(comment), tsy_fold(privateComment) FROM Notes",
                  "INSERT INTO NotesSearchIndexTitles(rowid, titleFolded) SELECT rowid, titleFolded FROM Notes",
                  "DELETE FROM NotesSearchIndexPending"})
                QVERIFY2(old.viewContext().write(QString::fromLatin1(statement), {}, QStringLiteral("Notes")) >= 0,
                         statement);
            old.saveContextUi();
            Notes edited = old.viewContext().fetch<Notes>(Predicate::equals("postId", ownId("edited"))).value().first();
            edited.title = QStringLiteral("Edited");
            edited.comment = QStringLiteral("short www");
            old.viewContext().update(edited);
            old.saveContextUi();
            QVERIFY(old.viewContext().select(QStringLiteral("PRAGMA user_version = 9"), {}, [](const QSqlQuery &) {}));
        }
        PersistenceController upgraded(path);
        QTRY_COMPARE_WITH_TIMEOUT(pendingSearchIndexCount(upgraded.viewContext()).value(), qint64(0), 10000);
        StoreContext &view = upgraded.viewContext();
        for (const char *trigram : {"qqa", "zzb", "yyc", "xxx", "www", "edi"}) {
            const QString t = QString::fromLatin1(trigram);
            QList<qint64> holdingStart;
            view.select(QStringLiteral("SELECT rowid FROM Notes WHERE instr(substr(titleFolded, 1, ?), ?) OR "
                                       "instr(tsy_fold(substr(comment, 1, ?)), ?) ORDER BY rowid"),
                        {indexedTextLength, t, indexedTextLength, t},
                        [&](const QSqlQuery &q) { holdingStart << q.value(0).toLongLong(); });
            QVERIFY2(indexedRowids(notesSearchIndex, t, view) == holdingStart, trigram);
        }
        QCOMPARE(postIds(getNotesListSearchedFromUi(upgraded, 100, QStringLiteral("zzb"))), QStringList{ownId("kept")});
        QCOMPARE(postIds(getNotesListSearchedFromUi(upgraded, 100, QStringLiteral("yyc"))), QStringList{ownId("kept")});
        QCOMPARE(postIds(getNotesListSearchedFromUi(upgraded, 100, QStringLiteral("www"))),
                 QStringList{ownId("edited")});
        QCOMPARE(schemaVersion(upgraded), qint64(storeSchemaVersion));
    }

    void indexGivesBackWhatNotesLeft_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<double>("mostOfBefore"); // the indexes' size after, at most, beside before
        QTest::newRow("three in four deleted") << QStringLiteral("deleted") << 0.5;
        QTest::newRow("three in four rewritten") << QStringLiteral("rewritten") << 1.3;
    }

    // Deleted and rewritten notes leave marks in the indexes until these
    // merge: the background upkeep merges them once enough piled up, so the
    // indexes shrink back to about what the notes now hold, still naming
    // exactly the notes holding each trigram, and a new store gives the
    // freed pages back.
    void indexGivesBackWhatNotesLeft()
    {
        QFETCH(QString, change);
        QFETCH(double, mostOfBefore);
        QTemporaryDir folder;
        PersistenceController store(folder.filePath(QStringLiteral("upkeep.sqlite")));
        StoreContext &view = store.viewContext();
        QCOMPARE(pragmaValue(view, "auto_vacuum"), qint64(2)); // incremental
        constexpr int notes = 400;
        for (int i = 0; i < notes; ++i) {
            Notes n = saved(QStringLiteral("n%1").arg(i), QStringLiteral("Note %1").arg(i), i, varied(i, 1500));
            view.insert(n);
            if (i % 50 == 49)
                store.saveContextUi();
        }
        QTRY_VERIFY_WITH_TIMEOUT(indexSettled(view), 30000);
        const qint64 before = notesIndexBytes(view);

        // The indexer meets the changes all at once: caught up between two
        // saves (a slow machine), it compacted after 200 of them and kept
        // the marks of the rest (fewer than a compaction waits for).
        store.pauseSearchIndexing(true);
        for (int i = 0; i < notes; ++i) {
            if (i % 4 == 0)
                continue;
            Notes n = noteById(ownId(QStringLiteral("n%1").arg(i)), view);
            if (change == QLatin1String("deleted")) {
                view.remove(n);
            } else {
                n.title = QStringLiteral("Rewritten %1").arg(i);
                n.comment = varied(i + notes, 1500);
                view.update(n);
            }
            if (i % 50 == 49)
                store.saveContextUi();
        }
        store.saveContextUi();
        store.pauseSearchIndexing(false);
        QTRY_VERIFY_WITH_TIMEOUT(indexSettled(view), 30000);
        const qint64 after = notesIndexBytes(view);
        QVERIFY2(after <= before * mostOfBefore,
                 qPrintable(QStringLiteral("%1 bytes before, %2 after").arg(before).arg(after)));
        const QString comment = noteById(ownId(QStringLiteral("n1")), view).comment;
        for (const QString &t :
             {QStringLiteral("not"), QStringLiteral("rew"), comment.mid(10, 3), comment.mid(700, 3)}) {
            QCOMPARE(indexedRowids(notesSearchIndex, t, view), rowidsHolding(t, false, view));
            QCOMPARE(indexedRowids(notesTitleSearchIndex, t, view), rowidsHolding(t, true, view));
        }
    }

    // An index batch the store refused (here: no room for its entries) is
    // tried again a while later, without waiting for the next save: once
    // there is room, the waiting note is indexed.
    void aFailedIndexBatchIsTriedAgain()
    {
        PersistenceController &store = PersistenceController::shared();
        StoreContext &view = store.viewContext();
        QTRY_VERIFY_WITH_TIMEOUT(indexSettled(view), 30000);
        LogCapture log;
        QVERIFY(capStoreGrowth(true));
        Notes n = saved(QStringLiteral("waiting"), QStringLiteral("Waiting"), 1, varied(1, 3000));
        view.insert(n);
        QVERIFY(store.saveContextUi());
        QTRY_VERIFY_WITH_TIMEOUT(log.messages(QtWarningMsg).join(QLatin1Char('\n')).contains(
                                     QStringLiteral("search index batch failed")),
                                 30000);
        QCOMPARE(pendingSearchIndexCount(view).value(), qint64(1));
        QVERIFY(capStoreGrowth(false));
        QTRY_COMPARE_WITH_TIMEOUT(pendingSearchIndexCount(view).value(), qint64(0), 30000);
    }

    void indexedCandidatesAreChecked_data()
    {
        QTest::addColumn<QString>("comment");
        QTest::addColumn<QString>("privateComment");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("inList");
        QTest::addColumn<bool>("inParentSearch");
        QTest::newRow("trigrams apart") << "ler and era"
                                        << ""
                                        << "lera" << false << false;
        QTest::newRow("trigrams together") << "a lerat"
                                           << ""
                                           << "LÉRA" << true << true;
        QTest::newRow("across two texts") << "xxle"
                                          << "rayy"
                                          << "lera" << false << false;
        QTest::newRow("one trigram, private") << ""
                                              << "qzx"
                                              << "qzx" << true << false;
        QTest::newRow("longer, private") << ""
                                         << "a qzxw"
                                         << "qzxw" << true << false;
        QTest::newRow("repeated trigram") << "aaaa"
                                          << ""
                                          << "aaaa" << true << true;
        QTest::newRow("repeated, too short") << "aaa"
                                             << ""
                                             << "aaaa" << false << false;
        QTest::newRow("two letters") << "abc"
                                     << ""
                                     << "bc" << true << true;
    }

    // The index only tells which trigrams a note holds: its candidates are
    // checked against the texts, so that no note is found for trigrams that
    // are apart, or in a text the search does not look at.
    void indexedCandidatesAreChecked()
    {
        QFETCH(QString, comment);
        QFETCH(QString, privateComment);
        QFETCH(QString, typed);
        QFETCH(bool, inList);
        QFETCH(bool, inParentSearch);
        Notes n = saved(QStringLiteral("n"), QStringLiteral("title"), 1, comment);
        n.privateComment = privateComment;
        put(n);
        QTRY_COMPARE_WITH_TIMEOUT(pendingSearchIndexCount(viewContext()).value(), qint64(0), 10000);
        PersistenceController &store = PersistenceController::shared();
        QCOMPARE(getNotesListSearchedFromUi(store, 100, typed).size(), inList ? 1 : 0);
        QCOMPARE(getNotesSearchedTitlesFromUi(store, 100, typed, QString(), QString(), uid).size(),
                 inParentSearch ? 1 : 0);
    }

    // A store of schema 3 indexed every position of the texts and kept
    // folded copies of the comments: opened, it keeps neither, and its
    // notes are found before and after they are indexed again.
    void positionalIndexIsReplaced()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("v3.sqlite"));
        {
            PersistenceController old(path);
            old.pauseSearchIndexing(true);
            for (qsizetype i = 0; i < trickyTitles.size(); ++i) {
                Notes n = saved(QStringLiteral("t%1").arg(i), trickyTitles[i], i % 5, QStringLiteral("lér"));
                old.viewContext().insert(n);
            }
            old.saveContextUi();
        }
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("v3"));
            db.setDatabaseName(path);
            QVERIFY(db.open());
            QSqlQuery q(db);
            for (const char *statement : {
                     "DROP TRIGGER NotesSearchIndexPending_insert",
                     "DROP TRIGGER NotesSearchIndexPending_update",
                     "DROP TRIGGER NotesSearchIndexPending_delete",
                     "DROP TABLE NotesSearchIndex",
                     "DROP TABLE SearchFold",
                     "ALTER TABLE Notes ADD COLUMN commentFolded TEXT NOT NULL DEFAULT 'lér'",
                     "ALTER TABLE Notes ADD COLUMN privateCommentFolded TEXT NOT NULL DEFAULT ''",
                     // Long folded copies, as an older store kept them.
                     "UPDATE Notes SET privateCommentFolded = lower(hex(randomblob(20000)))",
                     "CREATE VIRTUAL TABLE NotesSearchIndex USING fts5(titleFolded, commentFolded, "
                     "privateCommentFolded, content='Notes', content_rowid='rowid', tokenize='trigram')",
                     "INSERT INTO NotesSearchIndex(NotesSearchIndex) VALUES('rebuild')",
                     "DELETE FROM NotesSearchIndexPending",
                     "CREATE TRIGGER NotesSearchIndexPending_update AFTER UPDATE ON Notes WHEN "
                     "old.commentFolded IS NOT new.commentFolded BEGIN SELECT 1; END",
                     "PRAGMA user_version = 3",
                 })
                QVERIFY2(q.exec(QString::fromLatin1(statement)), statement);
            q.finish();
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("v3"));

        PersistenceController upgraded(path);
        upgraded.pauseSearchIndexing(true);
        QStringList columns;
        upgraded.viewContext().select(QStringLiteral("SELECT name FROM pragma_table_info('Notes')"), {},
                                      [&](const QSqlQuery &q) { columns << q.value(0).toString(); });
        QVERIFY(!columns.contains(QStringLiteral("commentFolded")));
        QVERIFY(!columns.contains(QStringLiteral("privateCommentFolded")));
        // The room they took is given back.
        qint64 freePages = -1;
        upgraded.viewContext().select(QStringLiteral("PRAGMA freelist_count"), {},
                                      [&](const QSqlQuery &q) { freePages = q.value(0).toLongLong(); });
        QCOMPARE(freePages, qint64(0));
        QCOMPARE(getNotesListSearchedFromUi(upgraded, 100, QStringLiteral("ler")).size(), trickyTitles.size());
        upgraded.pauseSearchIndexing(false);
        QTRY_COMPARE_WITH_TIMEOUT(pendingSearchIndexCount(upgraded.viewContext()).value(), qint64(0), 10000);
        QCOMPARE(getNotesListSearchedFromUi(upgraded, 100, QStringLiteral("ler")).size(), trickyTitles.size());
        QCOMPARE(getNotesListSearchedFromUi(upgraded, 100, QStringLiteral("lérot")).size(), 3);
    }

    // A store of schema 5 has no titles' index: opened, it gets the titles
    // of the notes already indexed, which then rank as before, without
    // being indexed again; edits after the upgrade keep it in step.
    void titleIndexIsFilledOnUpgrade()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("v5.sqlite"));
        {
            PersistenceController old(path);
            for (qsizetype i = 0; i < trickyTitles.size(); ++i) {
                Notes n = saved(QStringLiteral("t%1").arg(i), trickyTitles[i], i % 5, QStringLiteral("lér"));
                old.viewContext().insert(n);
            }
            old.saveContextUi();
            QTRY_COMPARE_WITH_TIMEOUT(pendingSearchIndexCount(old.viewContext()).value(), qint64(0), 10000);
            for (const char *statement :
                 {"DROP TRIGGER NotesSearchIndexPending_update", "DROP TRIGGER NotesSearchIndexPending_delete",
                  "DROP TABLE NotesSearchIndexTitles", "PRAGMA user_version = 5"})
                QVERIFY2(old.viewContext().select(QString::fromLatin1(statement), {}, [](const QSqlQuery &) {}),
                         statement);
        }
        PersistenceController upgraded(path);
        upgraded.pauseSearchIndexing(true);
        QCOMPARE(pendingSearchIndexCount(upgraded.viewContext()).value(), qint64(0));
        const auto search = [&upgraded](const QString &text, int limit) {
            return postIds(getNotesListSearchedFromUi(upgraded, limit, text));
        };
        const auto reference = [&upgraded](const QString &text, int limit) {
            return referenceSearch(text, limit, upgraded.viewContext());
        };
        QCOMPARE(search(QStringLiteral("lér"), 3), reference(QStringLiteral("lér"), 3));
        Notes renamed = upgraded.viewContext().fetch<Notes>(Predicate::equals("postId", ownId("t0"))).value().first();
        renamed.title = QStringLiteral("Lérot renamed");
        upgraded.viewContext().update(renamed);
        upgraded.saveContextUi();
        upgraded.pauseSearchIndexing(false);
        QTRY_COMPARE_WITH_TIMEOUT(pendingSearchIndexCount(upgraded.viewContext()).value(), qint64(0), 10000);
        QCOMPARE(search(QStringLiteral("lérot"), 100), reference(QStringLiteral("lérot"), 100));
        QCOMPARE(search(QStringLiteral("lér"), 3), reference(QStringLiteral("lér"), 3));
        QCOMPARE(schemaVersion(upgraded), qint64(storeSchemaVersion));
    }

    // A store of schema 6 takes a changed note's entries out of the index in
    // its write: opened, it gets the triggers that keep the old texts for
    // the indexer instead, and edits after the upgrade leave the index as
    // the texts are.
    void writeTimeTriggersAreReplacedOnUpgrade()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("v6.sqlite"));
        {
            PersistenceController old(path);
            QVERIFY(putIndexedNote(old, QStringLiteral("old qqa")));
            // Stands for the trigger an older version made.
            for (const char *statement : {"DROP TRIGGER NotesSearchIndexPending_update",
                                          "CREATE TRIGGER NotesSearchIndexPending_update AFTER UPDATE ON Notes "
                                          "BEGIN SELECT 1; END",
                                          "PRAGMA user_version = 6"})
                QVERIFY2(old.viewContext().select(QString::fromLatin1(statement), {}, [](const QSqlQuery &) {}),
                         statement);
        }
        PersistenceController upgraded(path);
        upgraded.pauseSearchIndexing(true);
        Notes edited = upgraded.viewContext().fetch<Notes>(Predicate::equals("postId", ownId("n"))).value().first();
        edited.comment = QStringLiteral("new zzb");
        upgraded.viewContext().update(edited);
        upgraded.saveContextUi();
        qint64 kept = -1;
        upgraded.viewContext().select(QStringLiteral("SELECT count(*) FROM %1").arg(QLatin1String(notesSearchForget)),
                                      {}, [&](const QSqlQuery &q) { kept = q.value(0).toLongLong(); });
        QCOMPARE(kept, qint64(1));
        QVERIFY(getNotesListSearchedFromUi(upgraded, 100, QStringLiteral("qqa")).isEmpty());
        upgraded.pauseSearchIndexing(false);
        QTRY_COMPARE_WITH_TIMEOUT(pendingSearchIndexCount(upgraded.viewContext()).value(), qint64(0), 10000);
        QVERIFY(getNotesListSearchedFromUi(upgraded, 100, QStringLiteral("qqa")).isEmpty());
        QCOMPARE(postIds(getNotesListSearchedFromUi(upgraded, 100, QStringLiteral("zzb"))), QStringList{ownId("n")});
        QVERIFY(indexedRowids(notesSearchIndex, QStringLiteral("qqa"), upgraded.viewContext()).isEmpty());
        QCOMPARE(schemaVersion(upgraded), qint64(storeSchemaVersion));
    }

    // Texts folded by another version of the fold: the index is built again
    // from this build's fold, so that no entry made from the older fold
    // stays (a contentless index takes an entry out only when given the very
    // texts it was made of).
    void changedFoldRebuildsTheIndex()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("fold.sqlite"));
        {
            PersistenceController old(path);
            QVERIFY(putIndexedNote(old, QStringLiteral("Crème brûlée")));
            // The entry the older fold made, and the title it stored.
            for (const char *statement :
                 {"INSERT INTO NotesSearchIndex(NotesSearchIndex, rowid, titleFolded, commentFolded, "
                  "privateCommentFolded) SELECT 'delete', rowid, titleFolded, tsy_fold(comment), '' FROM Notes",
                  "INSERT INTO NotesSearchIndex(rowid, titleFolded, commentFolded, privateCommentFolded) "
                  "SELECT rowid, 'stale', 'zzq', '' FROM Notes",
                  "UPDATE Notes SET titleFolded = 'stale'", "UPDATE SearchFold SET version = 'an older fold'"})
                QVERIFY(old.viewContext().write(QString::fromLatin1(statement), {}, QStringLiteral("Notes")) >= 0);
            old.saveContextUi();
        }
        PersistenceController reopened(path);
        QTRY_COMPARE_WITH_TIMEOUT(pendingSearchIndexCount(reopened.viewContext()).value(), qint64(0), 10000);
        QVERIFY(getNotesListSearchedFromUi(reopened, 100, QStringLiteral("zzq")).isEmpty());
        QVERIFY(getNotesListSearchedFromUi(reopened, 100, QStringLiteral("stale")).isEmpty());
        QCOMPARE(postIds(getNotesListSearchedFromUi(reopened, 100, QStringLiteral("NOTE"))), QStringList{ownId("n")});
        QCOMPARE(postIds(getNotesListSearchedFromUi(reopened, 100, QStringLiteral("creme"))), QStringList{ownId("n")});
    }

    // Links wait for their index as notes do: found by their titles while
    // waiting and once indexed, and never by a title they no longer have.
    void linksNotIndexedYetAreFound()
    {
        PersistenceController &store = PersistenceController::shared();
        store.pauseSearchIndexing(true);
        struct Resume {
            ~Resume() { PersistenceController::shared().pauseSearchIndexing(false); }
        } resume;
        put(saved(QStringLiteral("a"), QStringLiteral("first"), 1));
        put(saved(QStringLiteral("b"), QStringLiteral("second"), 2));
        link(QStringLiteral("la"), ownId("a"), QStringLiteral("Wombat burrows"));
        link(QStringLiteral("lb"), ownId("b"), QStringLiteral("Numbat guide"));
        QCOMPARE(pendingSearchIndexCount(viewContext()).value(), qint64(4));
        QCOMPARE(listSearch(store, QStringLiteral("wombat")), QStringList{ownId("a")});
        QCOMPARE(listSearch(store, QStringLiteral("MBA")), sorted({ownId("a"), ownId("b")}));

        // la indexed (the oldest mark), lb still waiting.
        QCOMPARE(indexPendingLinks(viewContext(), 1), 1);
        saveContextUi();
        QCOMPARE(indexPendingNotes(viewContext(), 2), 2);
        saveContextUi();
        QCOMPARE(pendingSearchIndexCount(viewContext()).value(), qint64(1));
        QCOMPARE(indexedLinksMatching(viewContext(), QStringLiteral("wombat")), qint64(1));
        QCOMPARE(indexedLinksMatching(viewContext(), QStringLiteral("numbat")), qint64(0));
        QCOMPARE(listSearch(store, QStringLiteral("numbat")), QStringList{ownId("b")});
        QCOMPARE(listSearch(store, QStringLiteral("wombat")), QStringList{ownId("a")});
        QCOMPARE(listSearch(store, QStringLiteral("MBA")), sorted({ownId("a"), ownId("b")}));

        // Retitled, the indexed one and the waiting one: found by the new titles only.
        auto retitle = [](const char *linkId, const QString &title) {
            Links l =
                *viewContext().fetchFirst<Links>(Predicate::equals("linkId", ownId(QLatin1String(linkId)))).value();
            l.title = title;
            viewContext().update(l);
            saveContextUi();
        };
        retitle("lb", QStringLiteral("Quoll notes"));
        retitle("la", QStringLiteral("Bilby facts"));
        for (const char *gone : {"numbat", "wombat", "mbat"})
            QVERIFY2(listSearch(store, QLatin1String(gone)).isEmpty(), gone);
        QCOMPARE(indexedLinksMatching(viewContext(), QStringLiteral("wombat")), qint64(0));
        QCOMPARE(listSearch(store, QStringLiteral("quoll")), QStringList{ownId("b")});
        QCOMPARE(listSearch(store, QStringLiteral("bilby")), QStringList{ownId("a")});

        // The indexer catches up; the answers stay the same, now from the index.
        store.pauseSearchIndexing(false);
        QTRY_COMPARE_WITH_TIMEOUT(pendingSearchIndexCount(viewContext()).value(), qint64(0), 10000);
        QCOMPARE(indexedLinksMatching(viewContext(), QStringLiteral("bilby")), qint64(1));
        QCOMPARE(listSearch(store, QStringLiteral("quoll")), QStringList{ownId("b")});
        QCOMPARE(listSearch(store, QStringLiteral("bilby")), QStringList{ownId("a")});
        QVERIFY(listSearch(store, QStringLiteral("numbat")).isEmpty());

        // Removed, waiting or indexed: found no more.
        store.pauseSearchIndexing(true);
        retitle("lb", QStringLiteral("Quoll again"));
        for (const char *linkId : {"la", "lb"})
            viewContext().removeWhere<Links>(Predicate::equals("linkId", ownId(QLatin1String(linkId))));
        saveContextUi();
        QVERIFY(listSearch(store, QStringLiteral("quoll")).isEmpty());
        QVERIFY(listSearch(store, QStringLiteral("bilby")).isEmpty());
        QCOMPARE(indexedLinksMatching(viewContext(), QStringLiteral("bilby")), qint64(0));
        QCOMPARE(pendingSearchIndexCount(viewContext()).value(), qint64(0));
    }

    // The links waiting for the index are rows of the store: a program
    // killed meanwhile leaves them waiting, and the next start indexes them.
    void linksWaitingOutliveAKill()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("killed.sqlite"));
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TSY_QUEUED_LINKS_STORE"), path);
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("linksWaitingOutliveAKill")});
        QVERIFY(child.waitForStarted());
        QByteArray said;
        QTRY_VERIFY_WITH_TIMEOUT((said += child.readAllStandardOutput()).contains("queued"), 30000);
        child.kill();
        QVERIFY(child.waitForFinished(10000));
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("killed"));
            db.setDatabaseName(path);
            QVERIFY(db.open());
            QSqlQuery q(db);
            QVERIFY(q.exec(QStringLiteral("SELECT count(*) FROM LinksSearchIndexPending")) && q.next());
            QCOMPARE(q.value(0).toLongLong(), qint64(2));
            q.finish();
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("killed"));

        PersistenceController reopened(path);
        QCOMPARE(listSearch(reopened, QStringLiteral("quokka")), QStringList{QStringLiteral("k_note")});
        QTRY_COMPARE_WITH_TIMEOUT(pendingSearchIndexCount(reopened.viewContext()).value(), qint64(0), 10000);
        QCOMPARE(indexedLinksMatching(reopened.viewContext(), QStringLiteral("quokka")), qint64(2));
        QCOMPARE(listSearch(reopened, QStringLiteral("quokka")), QStringList{QStringLiteral("k_note")});
    }

    void linksOfAnOlderStoreAreIndexedAgain_data()
    {
        QTest::addColumn<bool>("indexHeldThem");
        QTest::newRow("index kept by triggers") << true;
        QTest::newRow("index made after the links") << false;
    }

    // A store of schema 4 kept the links' index in step by triggers of the
    // writes: opened, those triggers go and its links wait for the index,
    // found all the while; later changes are followed.
    void linksOfAnOlderStoreAreIndexedAgain()
    {
        QFETCH(bool, indexHeldThem);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("v4.sqlite"));
        {
            PersistenceController old(path);
            old.pauseSearchIndexing(true);
            Notes n = saved(QStringLiteral("n"), QStringLiteral("plain"), 1);
            old.viewContext().insert(n);
            for (int i = 0; i < 3; ++i) {
                Links l{0,        ownId(QStringLiteral("l%1").arg(i)), QStringLiteral("https://example.org"),
                        n.postId, QStringLiteral("Échidna %1").arg(i), 1};
                old.viewContext().insert(l);
            }
            old.saveContextUi();
        }
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("v4"));
            db.setDatabaseName(path);
            QVERIFY(db.open());
            QSqlQuery q(db);
            QStringList statements{
                "DROP TRIGGER LinksSearchIndexPending_insert",
                "DROP TRIGGER LinksSearchIndexPending_update",
                "DROP TRIGGER LinksSearchIndexPending_delete",
                "DROP TABLE LinksSearchIndexPending",
                "CREATE TRIGGER LinksSearchIndex_insert AFTER INSERT ON Links BEGIN INSERT INTO "
                "LinksSearchIndex(rowid,titleFolded) VALUES(new.rowid,new.titleFolded); END",
                "CREATE TRIGGER LinksSearchIndex_delete AFTER DELETE ON Links BEGIN INSERT INTO "
                "LinksSearchIndex(LinksSearchIndex,rowid,titleFolded) VALUES('delete',old.rowid,old.titleFolded); END",
                "CREATE TRIGGER LinksSearchIndex_update AFTER UPDATE ON Links WHEN old.titleFolded IS NOT "
                "new.titleFolded BEGIN INSERT INTO LinksSearchIndex(LinksSearchIndex,rowid,titleFolded) "
                "VALUES('delete',old.rowid,old.titleFolded); INSERT INTO LinksSearchIndex(rowid,titleFolded) "
                "VALUES(new.rowid,new.titleFolded); END",
                "PRAGMA user_version = 4",
            };
            if (indexHeldThem)
                statements << "INSERT INTO LinksSearchIndex(LinksSearchIndex) VALUES('rebuild')";
            for (const QString &statement : statements)
                QVERIFY2(q.exec(statement), qPrintable(statement));
            q.finish();

            // The upgrade as opening the store runs it, looked at before the indexer can start.
            StoreError error;
            QVERIFY(registerStoreFunctions(db, &error) && createStoreSchema(QStringLiteral("v4"), &error));
            QStringList triggers;
            QVERIFY(q.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'trigger'")));
            while (q.next())
                triggers << q.value(0).toString();
            QVERIFY(!triggers.contains(QStringLiteral("LinksSearchIndex_insert")));
            QVERIFY(!triggers.contains(QStringLiteral("LinksSearchIndex_update")));
            QVERIFY(!triggers.contains(QStringLiteral("LinksSearchIndex_delete")));
            QVERIFY(triggers.contains(QStringLiteral("LinksSearchIndexPending_insert")));
            QVERIFY(q.exec(QStringLiteral("SELECT (SELECT count(*) FROM LinksSearchIndexPending), (SELECT count(*) "
                                          "FROM LinksSearchIndex WHERE LinksSearchIndex MATCH '\"echidna\"')")) &&
                    q.next());
            QCOMPARE(q.value(0).toLongLong(), qint64(3));
            QCOMPARE(q.value(1).toLongLong(), qint64(0));
            q.finish();
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("v4"));

        PersistenceController upgraded(path);
        QCOMPARE(listSearch(upgraded, QStringLiteral("echidna")), QStringList{ownId("n")});
        QTRY_COMPARE_WITH_TIMEOUT(pendingSearchIndexCount(upgraded.viewContext()).value(), qint64(0), 10000);
        QCOMPARE(indexedLinksMatching(upgraded.viewContext(), QStringLiteral("echidna")), qint64(3));
        QCOMPARE(listSearch(upgraded, QStringLiteral("echidna 2")), QStringList{ownId("n")});

        // A link retitled after the upgrade is found by its new title only.
        Links l = *upgraded.viewContext().fetchFirst<Links>(Predicate::equals("linkId", ownId("l2"))).value();
        l.title = QStringLiteral("Platypus");
        upgraded.viewContext().update(l);
        upgraded.saveContextUi();
        QVERIFY(listSearch(upgraded, QStringLiteral("echidna 2")).isEmpty());
        QCOMPARE(listSearch(upgraded, QStringLiteral("platypus")), QStringList{ownId("n")});
        QTRY_COMPARE_WITH_TIMEOUT(pendingSearchIndexCount(upgraded.viewContext()).value(), qint64(0), 10000);
        QCOMPARE(indexedLinksMatching(upgraded.viewContext(), QStringLiteral("echidna")), qint64(2));
        QCOMPARE(listSearch(upgraded, QStringLiteral("platypus")), QStringList{ownId("n")});
    }

    void failedLinkSearchEmptiesTheAnswer()
    {
        put(saved(QStringLiteral("a"), QStringLiteral("needle"), 1));
        StoreContext &view = viewContext();
        view.write(QStringLiteral("ALTER TABLE Links RENAME TO LinksAway"), {}, QStringLiteral("Links"));
        saveContextUi();
        const QList<Notes> found =
            getNotesListSearchedFromUi(PersistenceController::shared(), 100, QStringLiteral("needle"));
        view.write(QStringLiteral("ALTER TABLE LinksAway RENAME TO Links"), {}, QStringLiteral("Links"));
        saveContextUi();
        QVERIFY(found.isEmpty());
        QCOMPARE(getNotesListSearchedFromUi(PersistenceController::shared(), 100, QStringLiteral("needle")).size(), 1);
    }

    // The parent search offers only the user's own other active notes.
    void parentSearchOffersOnlyPossibleParents()
    {
        auto note = [](const QString &postId, const QString &title, qint64 tsSaved, qint16 status = PostStatus::active,
                       qint16 onStorage = 1, const QString &comment = {}) {
            Notes n = activeNote(postId, title, comment);
            n.tsSaved = tsSaved;
            n.idPostStatus = status;
            n.isOnWorkroomFirstLevel = onStorage;
            put(n);
        };
        note(ownId("self"), QStringLiteral("plan self"), 1);
        note(ownId("parent"), QStringLiteral("plan parent"), 2);
        note(ownId("bin"), QStringLiteral("plan bin"), 3, PostStatus::inBin);
        note(QStringLiteral("otheruser1_x"), QStringLiteral("plan other"), 4);
        note(ownId("nested"), QStringLiteral("zzz"), 5, PostStatus::active, 0, QStringLiteral("plan in comment"));
        note(QStringLiteral("U1ABCDEFGH_upper"), QStringLiteral("Plan upper"), 6);
        note(ownId("untitled"), QString(), 7);
        note(ownId("commentOnly"), QString(), 8, PostStatus::active, 1, QStringLiteral("words"));

        const QList<Notes> found = getNotesSearchedTitlesFromUi(
            PersistenceController::shared(), 100, QStringLiteral("plan"), ownId("self"), ownId("parent"), uid);
        QCOMPARE(postIds(found), (QStringList{QStringLiteral("U1ABCDEFGH_upper"), ownId("nested")}));

        const QList<Notes> all = getNotesSearchedTitlesFromUi(PersistenceController::shared(), 0, QString(),
                                                              ownId("self"), ownId("parent"), uid);
        QCOMPARE(postIds(all), (QStringList{ownId("commentOnly"), QStringLiteral("U1ABCDEFGH_upper")}));
        QVERIFY(getNotesSearchedTitlesFromUi(PersistenceController::shared(), 100, QStringLiteral("plan"),
                                             ownId("self"), ownId("parent"), QString())
                    .isEmpty());
    }

    void parentSearchKeepsLimitPlusOne()
    {
        StoreContext &view = viewContext();
        for (int i = 0; i < 15; ++i) {
            Notes n =
                saved(QStringLiteral("p%1").arg(i), QStringLiteral("topic %1").arg(i, 2, 10, QLatin1Char('0')), i);
            view.insert(n);
        }
        saveContextUi();
        const QList<Notes> found = getNotesSearchedTitlesFromUi(PersistenceController::shared(), 10,
                                                                QStringLiteral("topic"), QString(), QString(), uid);
        QCOMPARE(found.size(), 11);
        QCOMPARE(titles(found).first(), QStringLiteral("topic 00"));
        QCOMPARE(titles(found).last(), QStringLiteral("topic 10"));
    }
};

TSY_TEST_MAIN(TestNotesSearch)
#include "tst_notes_search.moc"
