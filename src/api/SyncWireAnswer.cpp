/*
 * Reads the service's answer to a note synchronisation as a stream of parse events, from memory or
 * from a downloaded file, without building a document tree. AnswerHandler keeps a stack of frames
 * (start, root, array, record, skipped value). It checks each value against the Field table of the
 * record it falls in and fails with a dotted path at the first wrong one. SyncAnswer::read() runs
 * a first pass that validates everything, keeps the members beside the notes and counts the notes.
 * readNotes() parses the same shared source again and hands only the notes of the last
 * "notes_updated" to a callback, in slices.
 */
#include "SyncWireAnswer.h"

#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <cstring>
#include <limits>
#include <rapidjson/error/en.h>
#include <rapidjson/filereadstream.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>
#include <vector>

namespace tsy
{

// Holds the answer for both passes and is shared by every copy of a SyncAnswer, so readNotes() can
// parse it again later. `inFile` picks `file` over `bytes`.
struct SyncAnswer::Source {
    QByteArray bytes;
    DownloadedFile file;
    bool inFile = false;
};

namespace
{

// As deep as the strict reader's parser lets a document nest.
constexpr int maxNesting = 1024;

// The kind a member expects; the elements of a list member are read through their own Field table.
enum class Kind { text, int64, int16, list };

// One member of a record: its key, kind, whether it is required, and where
// its value goes (one of the three, by kind; a list is handled apart).
template <class R> struct Field {
    const char *key;
    Kind kind;
    bool required;
    // Exactly one pointer is set, the one matching `kind`; all three stay null for a list, whose
    // value recordValue() handles.
    QString R::*text = nullptr;
    qint64 R::*int64 = nullptr;
    qint16 R::*int16 = nullptr;
};

// Every scalar member is required; only a list member (listField) may be absent or null.
template <class R> Field<R> textField(const char *key, QString R::*member)
{
    return {key, Kind::text, true, member, nullptr, nullptr};
}
template <class R> Field<R> int64Field(const char *key, qint64 R::*member)
{
    return {key, Kind::int64, true, nullptr, member, nullptr};
}
template <class R> Field<R> int16Field(const char *key, qint16 R::*member)
{
    return {key, Kind::int16, true, nullptr, nullptr, member};
}
template <class R> Field<R> listField(const char *key)
{
    return {key, Kind::list, false, nullptr, nullptr, nullptr};
}

// The members of each record, as SyncWire.h lists them.
const std::vector<Field<SyncNotes>> &noteFields()
{
    // The order matters: a member's index is its bit in RecordState's 32-bit masks, and
    // noteLinksField and noteFilesField point into this table.
    static const std::vector<Field<SyncNotes>> fields = {
        textField("id_post", &SyncNotes::idPost),
        int64Field("ts_created", &SyncNotes::tsCreated),
        textField("title", &SyncNotes::title),
        textField("comment", &SyncNotes::comment),
        int16Field("is_public", &SyncNotes::isPublic),
        int64Field("ts_public", &SyncNotes::tsPublic),
        int64Field("ts_shared", &SyncNotes::tsShared),
        int64Field("ts_saved", &SyncNotes::tsSaved),
        int16Field("id_post_status", &SyncNotes::idPostStatus),
        textField("private_comment", &SyncNotes::privateComment),
        textField("id_parent", &SyncNotes::idParent),
        int16Field("is_on_workroom_1st_lvl", &SyncNotes::isOnWorkroomFirstLevel),
        int16Field("is_on_channel_1st_lvl", &SyncNotes::isOnChannelFirstLevel),
        listField<SyncNotes>("links"),
        listField<SyncNotes>("files"),
    };
    return fields;
}
// Indices of "links" and "files" in noteFields(); they must follow that table's order.
constexpr int noteLinksField = 13;
constexpr int noteFilesField = 14;

const std::vector<Field<SyncNoteLinks>> &linkFields()
{
    static const std::vector<Field<SyncNoteLinks>> fields = {
        textField("id_link", &SyncNoteLinks::linkId),
        int64Field("ts_created", &SyncNoteLinks::tsCreated),
        textField("link_url", &SyncNoteLinks::linkUrl),
        textField("link_title", &SyncNoteLinks::linkTitle),
    };
    return fields;
}

const std::vector<Field<SyncNoteFiles>> &fileFields()
{
    static const std::vector<Field<SyncNoteFiles>> fields = {
        textField("id_file", &SyncNoteFiles::idFile),
        int64Field("ts_created", &SyncNoteFiles::tsCreated),
        textField("file_name", &SyncNoteFiles::fileName),
        int64Field("file_size", &SyncNoteFiles::fileSize),
    };
    return fields;
}

const std::vector<Field<RespSyncNotesAuthors>> &authorFields()
{
    static const std::vector<Field<RespSyncNotesAuthors>> fields = {
        textField("id_user", &RespSyncNotesAuthors::idUser),
        textField("name", &RespSyncNotesAuthors::name),
        textField("ava", &RespSyncNotesAuthors::ava),
    };
    return fields;
}

const std::vector<Field<SyncNoteStoragePosition>> &positionFields()
{
    static const std::vector<Field<SyncNoteStoragePosition>> fields = {
        textField("id_post", &SyncNoteStoragePosition::idPost),
        int64Field("storage_position", &SyncNoteStoragePosition::storagePosition),
    };
    return fields;
}

// The members of the answer itself; every one is optional.
enum RootField { errorCode, errorMessage, tsSync, notesDeleted, notesUpdated, notesAuthors, positionsUpdated };
// In RootField's order, so the index rootIndex() returns is a RootField value.
const char *const rootKeys[] = {"error_code",
                                "error_message",
                                "ts_sync",
                                "notes_deleted",
                                "notes_updated",
                                "notes_authors",
                                "notes_storage_positions_updated"};

// A linear search that compares the length first and then the bytes, since the reader's key is not
// taken as NUL-terminated. -1 means a key the table does not know; its value is then skipped.
template <class R> int fieldIndex(const std::vector<Field<R>> &fields, const char *key, rapidjson::SizeType length)
{
    for (size_t i = 0; i < fields.size(); ++i) {
        if (qstrlen(fields[i].key) == length && std::memcmp(fields[i].key, key, length) == 0)
            return int(i);
    }
    return -1;
}

// The same search over rootKeys.
int rootIndex(const char *key, rapidjson::SizeType length)
{
    for (int i = 0; i < int(std::size(rootKeys)); ++i) {
        if (qstrlen(rootKeys[i]) == length && std::memcmp(rootKeys[i], key, length) == 0)
            return i;
    }
    return -1;
}

// One record being read: its value, and per member whether the last value
// given was one (bit set in `given`) or null (bit set in `nulls`).
template <class R> struct RecordState {
    R value;
    // Per member, `given` and `nulls` exclude each other. A member given a value and then null
    // counts as null, so a later null undoes an earlier value.
    quint32 given = 0;
    quint32 nulls = 0;
    int field = -1; // the member whose value comes next; -1: a member read past
};

// start: before the top-level value. root: inside the top-level object. array and record: inside a
// list of records, or inside one record. skip: inside an object or array being passed over, whose
// nesting m_skipDepth counts.
enum class Level { start, root, array, record, skip };
enum class Records { notes, links, files, authors, positions };

struct Frame {
    Level level;
    Records records = Records::notes; // of an array or a record
    const char *key = nullptr;        // the member holding this value
    qsizetype index = -1;             // of an array: the element being read
};

// What a pass keeps: the members beside the notes (first pass), or the
// notes of one occurrence of "notes_updated", in slices (second pass).
struct Pass {
    // The first pass (read()) uses these defaults: the head is kept, no notes are handed over,
    // there are no slices.
    bool keepHead = true;
    int notesOccurrence = -1; // the occurrence whose notes are handed over; -1: none
    qsizetype sliceSize = 0;
    qsizetype sliceChars = 0; // a slice whose texts reach this many characters goes at once too
    // Called with each full slice; a false return stops the parse.
    const std::function<bool(QList<SyncNotes> &&)> *apply = nullptr;
};

// Receives the reader's events. Each value event becomes a Value kind, which value() routes
// through the frame on top of the stack. The first failure is kept in `failure`, and returning
// false stops the reader.
class AnswerHandler : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, AnswerHandler>
{
  public:
    // The start frame waits for the top-level object.
    explicit AnswerHandler(const Pass &pass) : m_pass(pass) { m_stack.push_back({Level::start}); }

    RespSyncedNotes head;
    qsizetype noteCount = 0;       // of the last occurrence of "notes_updated"
    int notesOccurrences = 0;      // how often "notes_updated" was given (null included)
    bool lastNotesPresent = false; // the last occurrence was a list, not null
    std::optional<QString> failure;
    bool stopped = false; // the caller's apply said stop

    // No member accepts a bool or a fraction, so these map to kinds that fail wherever a member
    // reads them.
    bool Null() { return value(Value::null); }
    bool Bool(bool) { return value(Value::other); }
    bool Int(int i) { return integer(i); }
    bool Uint(unsigned u) { return integer(qint64(u)); }
    bool Int64(int64_t i) { return integer(i); }
    // A number above qint64's maximum, such as 9223372036854775808, is treated like a fraction, so
    // every integer check fails it as too wide.
    bool Uint64(uint64_t u)
    {
        if (u > uint64_t(std::numeric_limits<qint64>::max()))
            return value(Value::fraction);
        return integer(qint64(u));
    }
    bool Double(double) { return value(Value::fraction); }
    // The text pointer is only valid during this call, so value() must copy it (text()) before it
    // returns.
    bool String(const char *text, rapidjson::SizeType length, bool)
    {
        m_text = text;
        m_textLength = length;
        return value(Value::text);
    }
    bool StartObject() { return open(Value::object); }
    bool StartArray() { return open(Value::array); }
    bool EndObject(rapidjson::SizeType) { return close(); }
    bool EndArray(rapidjson::SizeType) { return close(); }

    // Keys arrive only inside objects, so the top frame is the root, a record or a skipped value.
    // A key only names the member that the next value fills; the value event does the work.
    bool Key(const char *key, rapidjson::SizeType length, bool)
    {
        Frame &top = m_stack.back();
        if (top.level == Level::skip)
            return true;
        if (top.level == Level::root) {
            m_rootField = rootIndex(key, length);
            return true;
        }
        switch (top.records) {
        case Records::notes:
            m_note.field = fieldIndex(noteFields(), key, length);
            break;
        case Records::links:
            m_link.field = fieldIndex(linkFields(), key, length);
            break;
        case Records::files:
            m_file.field = fieldIndex(fileFields(), key, length);
            break;
        case Records::authors:
            m_author.field = fieldIndex(authorFields(), key, length);
            break;
        case Records::positions:
            m_position.field = fieldIndex(positionFields(), key, length);
            break;
        }
        return true;
    }

  private:
    enum class Value { null, text, integer, fraction, other, object, array };

    // Keeps the failure text, for example "\"notes_updated[2].title\": expected a string", and
    // returns false so the reader stops.
    bool fail(const QString &where, const QString &what)
    {
        failure = QStringLiteral("\"%1\": %2").arg(where, what);
        return false;
    }

    // The path of the value being read, for the failure text.
    QString path(const char *key) const
    {
        QString text;
        for (const Frame &frame : m_stack) {
            if (frame.key) {
                if (!text.isEmpty())
                    text += QLatin1Char('.');
                text += QLatin1String(frame.key);
            }
            if (frame.level == Level::array && frame.index >= 0)
                text += QLatin1Char('[') + QString::number(frame.index) + QLatin1Char(']');
        }
        if (key)
            text += (text.isEmpty() ? QString() : QStringLiteral(".")) + QLatin1String(key);
        return text;
    }

    // True only in the second pass, and only while inside the occurrence of "notes_updated" that
    // pass asked for.
    bool keepingNotes() const { return m_pass.notesOccurrence >= 0 && m_notesOccurrence == m_pass.notesOccurrence; }

    bool integer(qint64 number)
    {
        m_integer = number;
        return value(Value::integer);
    }

    // An object or array begins.
    bool open(Value kind)
    {
        // m_depth counts every open container, skipped ones included, so deep nesting inside an
        // unknown member fails as well.
        if (++m_depth > maxNesting) {
            failure = QStringLiteral("not valid JSON: too deeply nested");
            return false;
        }
        return value(kind);
    }

    // A skip frame is popped only when the outermost skipped container ends; a record is checked
    // and handed on by endRecord().
    bool close()
    {
        --m_depth;
        Frame &top = m_stack.back();
        if (top.level == Level::skip) {
            if (--m_skipDepth == 0)
                m_stack.pop_back();
            return true;
        }
        if (top.level == Level::record)
            return endRecord();
        m_stack.pop_back(); // an array or the root
        return true;
    }

    // A value (or the start of one) in the place the stack says.
    bool value(Value kind)
    {
        // Called for each scalar and for the start of each container; the container's end arrives
        // later through close().
        Frame &top = m_stack.back();
        switch (top.level) {
        case Level::start:
            // Any top-level value other than an object fails before any frame is pushed.
            if (kind != Value::object) {
                failure = QStringLiteral("expected a JSON object at the top level");
                return false;
            }
            m_stack.push_back({Level::root});
            return true;
        case Level::skip:
            // Inside a skipped value only the nesting is tracked; scalars are ignored.
            if (kind == Value::object || kind == Value::array)
                ++m_skipDepth;
            return true;
        case Level::root:
            return rootValue(kind);
        case Level::array:
            // The index is raised before the check, so a failure names the offending element. It
            // starts at -1, so the first element is [0].
            ++top.index;
            if (kind != Value::object)
                return fail(path(nullptr), QStringLiteral("expected an object"));
            return startRecord(top.records);
        case Level::record:
            return recordValue(top.records, kind);
        }
        return false;
    }

    // A value nobody reads: an object or array is skipped whole.
    bool skip(Value kind)
    {
        // Only a container needs a frame; a scalar is simply passed over. m_skipDepth starts at 1
        // for the container just opened.
        if (kind == Value::object || kind == Value::array) {
            m_stack.push_back({Level::skip});
            m_skipDepth = 1;
        }
        return true;
    }

    bool rootValue(Value kind)
    {
        // The key is consumed, so a value can never fill a member twice, and a value without a
        // known key is skipped.
        const int field = m_rootField;
        m_rootField = -1;
        if (field < 0)
            return skip(kind);
        const char *key = rootKeys[field];
        // Every occurrence of "notes_updated", null included, gets a number and resets the count.
        // So noteCount and lastNotesPresent describe the last occurrence, the one readNotes()
        // reads, matching the rule that a repeated key's last value wins.
        if (field == notesUpdated) {
            ++notesOccurrences;
            m_notesOccurrence = notesOccurrences - 1;
            lastNotesPresent = kind == Value::array;
            noteCount = 0;
        }
        // A null member reads as absent and undoes any value an earlier occurrence of the same key
        // left in the head. "notes_updated" needs nothing here, since lastNotesPresent already
        // records it.
        if (kind == Value::null) {
            if (m_pass.keepHead) {
                switch (field) {
                case errorCode:
                    head.errorCode.reset();
                    break;
                case errorMessage:
                    head.errorMessage.reset();
                    break;
                case tsSync:
                    head.tsSync.reset();
                    break;
                case notesDeleted:
                    head.syncNotesDeleted.reset();
                    break;
                case notesAuthors:
                    head.syncNotesAuthors.reset();
                    break;
                case positionsUpdated:
                    head.syncNotesStoragePositionsUpdated.reset();
                    break;
                default:
                    break;
                }
            }
            return true;
        }
        switch (field) {
        case errorCode:
        case tsSync:
            if (kind != Value::integer)
                return fail(QLatin1String(key), QStringLiteral("expected a whole number within 64 bits"));
            // The kind is checked in both passes, so the second pass fails only where the first
            // did; only the first pass keeps the value.
            if (m_pass.keepHead)
                (field == errorCode ? head.errorCode : head.tsSync) = m_integer;
            return true;
        case errorMessage:
        case notesDeleted:
            if (kind != Value::text)
                return fail(QLatin1String(key), QStringLiteral("expected a string"));
            if (m_pass.keepHead)
                (field == errorMessage ? head.errorMessage : head.syncNotesDeleted) = text();
            return true;
        default:
            break;
        }
        // The remaining members (notes, authors, positions) are lists of records.
        if (kind != Value::array)
            return fail(QLatin1String(key), QStringLiteral("expected an array"));
        const Records records = field == notesUpdated   ? Records::notes
                                : field == notesAuthors ? Records::authors
                                                        : Records::positions;
        // A repeated key starts over with an empty list, so only the records of its last
        // occurrence remain. Notes never go into the head; the second pass hands them over.
        if (m_pass.keepHead) {
            if (records == Records::authors)
                head.syncNotesAuthors = QList<RespSyncNotesAuthors>();
            if (records == Records::positions)
                head.syncNotesStoragePositionsUpdated = QList<SyncNoteStoragePosition>();
        }
        m_stack.push_back({Level::array, records, key});
        return true;
    }

    bool startRecord(Records records)
    {
        switch (records) {
        case Records::notes:
            // Clears the previous record of this kind, its bits and pending key included, so no
            // member carries over to the next record. A note's links and files use their own
            // states.
            m_note = {};
            break;
        case Records::links:
            m_link = {};
            break;
        case Records::files:
            m_file = {};
            break;
        case Records::authors:
            m_author = {};
            break;
        case Records::positions:
            m_position = {};
            break;
        }
        m_stack.push_back({Level::record, records});
        return true;
    }

    QString text() const { return QString::fromUtf8(m_text, qsizetype(m_textLength)); }

    // A member's value into `state`; `keep` false checks it only.
    template <class R> bool member(RecordState<R> &state, const std::vector<Field<R>> &fields, Value kind, bool keep)
    {
        // A member the table does not know is skipped whole, together with any object or array it
        // holds.
        const int index = state.field;
        state.field = -1;
        if (index < 0)
            return skip(kind);
        const Field<R> &field = fields[size_t(index)];
        const quint32 bit = 1u << index;
        // Null is accepted here for any member; complete() later rejects it, but only for a
        // required member.
        if (kind == Value::null) {
            state.given &= ~bit;
            state.nulls |= bit;
            return true;
        }
        switch (field.kind) {
        case Kind::text:
            if (kind != Value::text)
                return fail(path(field.key), QStringLiteral("expected a string"));
            // Only text is guarded by `keep`, because copying strings is the costly part; numbers
            // are stored in either case.
            if (keep)
                state.value.*field.text = text();
            break;
        case Kind::int64:
            if (kind != Value::integer)
                return fail(path(field.key), QStringLiteral("expected a whole number within 64 bits"));
            state.value.*field.int64 = m_integer;
            break;
        // A 16-bit member must fit -32768..32767; 40000, for example, fails with the path of its
        // key.
        case Kind::int16:
            if (kind != Value::integer || m_integer < std::numeric_limits<qint16>::min() ||
                m_integer > std::numeric_limits<qint16>::max())
                return fail(path(field.key), QStringLiteral("expected a whole number within 16 bits"));
            state.value.*field.int16 = qint16(m_integer);
            break;
        case Kind::list:
            return false; // lists are the caller's
        }
        state.given |= bit;
        state.nulls &= ~bit;
        return true;
    }

    bool recordValue(Records records, Value kind)
    {
        switch (records) {
        case Records::notes:
            // A note's two list members are handled here rather than by member(). Null leaves the
            // list absent. An array engages the list empty, so an empty array differs from an
            // absent one, and pushes a frame whose records fill it.
            if (m_note.field == noteLinksField || m_note.field == noteFilesField) {
                const bool links = m_note.field == noteLinksField;
                const char *key = noteFields()[size_t(m_note.field)].key;
                m_note.field = -1;
                if (kind == Value::null) {
                    (links ? m_note.value.links.reset() : m_note.value.files.reset());
                    return true;
                }
                if (kind != Value::array)
                    return fail(path(key), QStringLiteral("expected an array"));
                if (links)
                    m_note.value.links = QList<SyncNoteLinks>();
                else
                    m_note.value.files = QList<SyncNoteFiles>();
                m_stack.push_back({Level::array, links ? Records::links : Records::files, key});
                return true;
            }
            // Note members, links and files are kept only within the chosen occurrence of the
            // second pass; authors and positions are kept only in the first pass.
            return member(m_note, noteFields(), kind, keepingNotes());
        case Records::links:
            return member(m_link, linkFields(), kind, keepingNotes());
        case Records::files:
            return member(m_file, fileFields(), kind, keepingNotes());
        case Records::authors:
            return member(m_author, authorFields(), kind, m_pass.keepHead);
        case Records::positions:
            return member(m_position, positionFields(), kind, m_pass.keepHead);
        }
        return false;
    }

    // Every required member given, and not null as its last value.
    template <class R> bool complete(const RecordState<R> &state, const std::vector<Field<R>> &fields)
    {
        // Lists are not required and pass. The first required member without a value fails, and
        // the text says whether its key was missing or its last value was null.
        for (size_t i = 0; i < fields.size(); ++i) {
            if (!fields[i].required || (state.given & (1u << i)))
                continue;
            return fail(path(fields[i].key), (state.nulls & (1u << i)) ? QStringLiteral("required value is null")
                                                                       : QStringLiteral("required key is missing"));
        }
        return true;
    }

    bool endRecord()
    {
        // A record is checked only once it closes, because its members may come in any order.
        const Records records = m_stack.back().records;
        switch (records) {
        case Records::notes:
            if (!complete(m_note, noteFields()))
                return false;
            m_stack.pop_back();
            // Counted in both passes, whether or not the note is kept.
            ++noteCount;
            return keepingNotes() ? collect(std::move(m_note.value)) : true;
        case Records::links:
            if (!complete(m_link, linkFields()))
                return false;
            m_stack.pop_back();
            // recordValue() engaged this list when its array opened, so appending to it is valid.
            if (keepingNotes())
                m_note.value.links->append(std::move(m_link.value));
            return true;
        case Records::files:
            if (!complete(m_file, fileFields()))
                return false;
            m_stack.pop_back();
            if (keepingNotes())
                m_note.value.files->append(std::move(m_file.value));
            return true;
        case Records::authors:
            if (!complete(m_author, authorFields()))
                return false;
            m_stack.pop_back();
            // rootValue() engaged the head's list when its array opened.
            if (m_pass.keepHead)
                head.syncNotesAuthors->append(std::move(m_author.value));
            return true;
        case Records::positions:
            if (!complete(m_position, positionFields()))
                return false;
            m_stack.pop_back();
            if (m_pass.keepHead)
                head.syncNotesStoragePositionsUpdated->append(std::move(m_position.value));
            return true;
        }
        return false;
    }

    // A note of the slices: a full slice goes to the caller at once.
    bool collect(SyncNotes &&note)
    {
        // Only the three free texts are counted. With sliceSize 100 and sliceChars 50000, a slice
        // goes after 100 notes or once its texts reach 50000 characters, whichever comes first. A
        // single long note may go alone.
        m_sliceChars += note.title.size() + note.comment.size() + note.privateComment.size();
        m_slice.append(std::move(note));
        return (m_slice.size() < m_pass.sliceSize && m_sliceChars < m_pass.sliceChars) || flush();
    }

  public:
    // Hands the slice gathered so far to the caller.
    bool flush()
    {
        // An empty slice never reaches the caller, so `apply` only ever sees non-empty lists.
        if (m_slice.isEmpty())
            return true;
        QList<SyncNotes> slice;
        // The swap leaves m_slice empty for the next notes, and `apply` takes ownership of the
        // slice.
        slice.swap(m_slice);
        m_sliceChars = 0;
        // A false from `apply` is marked as a stop, so parse() can tell it apart from a real
        // failure.
        if (!(*m_pass.apply)(std::move(slice))) {
            stopped = true;
            return false;
        }
        m_slice.reserve(m_pass.sliceSize);
        return true;
    }

  private:
    // A reference: the Pass must outlive the handler, as it does in readSource() and readNotes().
    const Pass &m_pass;
    std::vector<Frame> m_stack;
    // m_depth counts the containers open now; m_skipDepth counts those open inside the value being
    // skipped.
    int m_depth = 0;
    int m_skipDepth = 0;
    // Set by Key() and consumed by the next value.
    int m_rootField = -1;
    int m_notesOccurrence = -1;
    const char *m_text = nullptr;
    rapidjson::SizeType m_textLength = 0;
    qint64 m_integer = 0;
    RecordState<SyncNotes> m_note;
    RecordState<SyncNoteLinks> m_link;
    RecordState<SyncNoteFiles> m_file;
    RecordState<RespSyncNotesAuthors> m_author;
    RecordState<SyncNoteStoragePosition> m_position;
    QList<SyncNotes> m_slice;
    qsizetype m_sliceChars = 0;
};

// Runs the handler over a stream of the answer's `size` bytes; the failure
// text, or none.
template <class Stream> std::optional<QString> parse(Stream &stream, qint64 size, AnswerHandler &handler)
{
    // Encoding validation rejects invalid UTF-8, so every String handed on is UTF-8. The iterative
    // parser keeps the reader from recursing on deep nesting.
    constexpr unsigned flags = rapidjson::kParseValidateEncodingFlag | rapidjson::kParseIterativeFlag;
    rapidjson::Reader reader;
    const rapidjson::ParseResult result = reader.Parse<flags>(stream, handler);
    // The handler's own text takes precedence over the error the reader reports after a callback
    // returned false.
    if (handler.failure)
        return handler.failure;
    // A stop by `apply` returns an empty but engaged text: the caller sees a failure, but no
    // decoding message.
    if (handler.stopped)
        return QString();
    if (result.IsError()) {
        return QStringLiteral("not valid JSON: %1 at offset %2")
            .arg(QString::fromUtf8(rapidjson::GetParseError_En(result.Code())))
            .arg(result.Offset());
    }
    // The reader takes a NUL byte for the end of the text; anything after it
    // is not part of a JSON document.
    if (qint64(stream.Tell()) != size)
        return QStringLiteral("not valid JSON: garbage at the end at offset %1").arg(stream.Tell());
    return std::nullopt;
}

std::optional<QString> parseSource(const SyncAnswer::Source &source, AnswerHandler &handler)
{
    if (!source.inFile) {
        rapidjson::MemoryStream stream(source.bytes.constData(), size_t(source.bytes.size()));
        return parse(stream, source.bytes.size(), handler);
    }
    const QString path = source.file.path();
    // The size is taken before reading and compared with how far the stream got.
    const qint64 size = QFileInfo(path).size();
    FILE *file = std::fopen(QFile::encodeName(path).constData(), "rb");
    // Returned as a failure text, so read() reports it as a decoding error.
    if (!file)
        return QStringLiteral("the answer's file cannot be read");
    // The file is read in 64 KiB chunks rather than loaded whole.
    std::vector<char> buffer(1 << 16);
    rapidjson::FileReadStream stream(file, buffer.data(), buffer.size());
    std::optional<QString> failure = parse(stream, size, handler);
    std::fclose(file);
    return failure;
}

} // namespace

JsonResult<SyncAnswer> SyncAnswer::read(QByteArray bytes)
{
    // Shared, so copies of the answer and the second pass read the same bytes.
    auto source = std::make_shared<Source>();
    source->bytes = std::move(bytes);
    return readSource(std::move(source));
}

JsonResult<SyncAnswer> SyncAnswer::read(DownloadedFile file)
{
    // Shared in the same way, so the second pass reopens this same file.
    auto source = std::make_shared<Source>();
    source->file = std::move(file);
    source->inFile = true;
    return readSource(std::move(source));
}

JsonResult<SyncAnswer> SyncAnswer::readSource(std::shared_ptr<const Source> source)
{
    // The default Pass: validate everything, keep the head, hand over no notes.
    const Pass pass;
    AnswerHandler handler(pass);
    // Any failure, including one inside a note that will never be handed over, rejects the whole
    // answer.
    if (const auto failure = parseSource(*source, handler))
        return {std::nullopt, NetError::decoding(*failure)};
    SyncAnswer answer;
    answer.m_source = std::move(source);
    answer.m_head = std::move(handler.head);
    // Only the last occurrence of "notes_updated" counts: if it is null, there are no notes even
    // when an earlier occurrence held some.
    answer.m_hasNotes = handler.lastNotesPresent;
    answer.m_noteCount = handler.lastNotesPresent ? handler.noteCount : 0;
    answer.m_notesOccurrences = handler.notesOccurrences;
    return {std::move(answer), std::nullopt};
}

bool SyncAnswer::readNotes(qsizetype sliceSize, const std::function<bool(QList<SyncNotes> &&)> &apply,
                           qsizetype sliceChars) const
{
    // Nothing to hand over: `apply` is not called and the result is success.
    if (!m_hasNotes || m_noteCount == 0)
        return true;
    Pass pass;
    pass.keepHead = false;
    // The last occurrence, as counted by the first pass.
    pass.notesOccurrence = m_notesOccurrences - 1;
    // A slice holds at least one note, and a sliceChars of zero or less means no character limit.
    pass.sliceSize = std::max<qsizetype>(1, sliceSize);
    pass.sliceChars = sliceChars > 0 ? sliceChars : std::numeric_limits<qsizetype>::max();
    pass.apply = &apply;
    AnswerHandler handler(pass);
    // The answer passed read() already: a failure here is a stop by `apply`,
    // or its file going away.
    if (parseSource(*m_source, handler))
        return false;
    // Hands over the last, partial slice. With 250 notes and sliceSize 100, `apply` gets 100 and
    // then 100 during the parse, and the final 50 here.
    return handler.flush();
}

RespSyncedNotes SyncAnswer::toRecord() const
{
    // The head already holds everything except the notes.
    RespSyncedNotes record = m_head;
    if (!m_hasNotes)
        return record;
    QList<SyncNotes> notes;
    notes.reserve(m_noteCount);
    // One slice is as large as the note count, so `apply` is normally called once. When the last
    // "notes_updated" was an empty list, readNotes() makes no call and the record gets an empty
    // list, not an absent one.
    readNotes(std::max<qsizetype>(1, m_noteCount), [&notes](QList<SyncNotes> &&slice) {
        notes += std::move(slice);
        return true;
    });
    record.syncNotesUpdated = std::move(notes);
    return record;
}

} // namespace tsy
