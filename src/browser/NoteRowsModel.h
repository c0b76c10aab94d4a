#pragma once

#include "ListConcatenation.h"
#include "ListedExtras.h"
#include "store/Entities.h"
#include "store/NoteRowExtras.h"
#include "store/StoreChangeSet.h"

#include <QHash>
#include <QList>
#include <QMetaType>
#include <QUrl>
#include <functional>
#include <optional>

namespace tsy
{

class LiveListModel;
class PersistenceController;
class SettingsNotifier;

// The scroll id of the storage list's help footer.
inline const QString bottomTooltipId = QStringLiteral("bottom_tooltip_id");

// The one model of every list of note rows (the storage list, the bin, a
// note window's rows, the search results): live lists of notes one after
// another (the storage: pinned notes, then the others; the search: one list
// in the order of the found keys), with an optional help footer after them
// while any note is listed. Every insert, removal, move and change of a part
// passes on as its own (ListConcatenation), so the view is never reset for a
// few changed rows.
//
// A row's roles are all its delegate draws from: the note, its place in its
// group (16 points of padding at the edges of a group, else 8; a part's first
// row gets 8 when a part above it has rows), its extras (children, parent
// title, links, attachments) and the signed-in user's id. Extras
// are read when rows arrive, and after a store change only for the rows the
// change can touch (the rows it names, their parents and children, the owners
// of changed links and attachments); a row whose extras changed gets
// dataChanged with ExtrasRole. A sync answer is followed on the store's
// background context (the rows it touches found, and their extras read,
// there), and told when that read is back; a change naming more rows than a
// list patches has every listed row's extras read again there.
class NoteRowsModel : public ListConcatenation
{
    Q_OBJECT
  public:
    enum Role {
        // The note's postId, under the role of a LiveListModel's key
        // (LiveListModel::keyRole): a view over either gives its keys alike.
        KeyRole = Qt::UserRole,
        KindRole,
        NoteRole,
        TopPaddingRole,
        BottomPaddingRole,
        PinnedGroupRole,
        ExtrasRole,  // NoteRowExtras
        UserIdRole,  // the signed-in user's id (whose notes are the user's own)
        FaviconsRole, // QList<QUrl>: the favicon request of each link, in the extras' order
        // int: the characters of each text the note holds, when they are
        // heads that may go on (NoteRowInput::textHead); else 0.
        TextHeadRole,
        // The note with its texts' longer heads (noteRowLongerTextCut()),
        // read by its key, for a row whose lines need more than the heads
        // it keeps; the note as listed when it is gone or cannot be read.
        LongerTextsRole,
        // bool: whether the note's attachments hold a picture (its row then
        // shows an image strip), read without a copy of its extras.
        HasImagesRole,
    };
    enum class Kind { note, footer };
    // Whether `index` is a note's row (not the footer, not an invalid index).
    static bool isNoteRow(const QModelIndex &index)
    {
        return index.isValid() && index.data(KindRole).toInt() == int(Kind::note);
    }

    // `parts` are LiveListModels over Notes; they become children of this
    // model. `settings` tells of a change of the signed-in user.
    NoteRowsModel(PersistenceController &store, SettingsNotifier &settings, QList<LiveListModel *> parts,
                  bool withFooter, QObject *parent = nullptr);

    QVariant data(const QModelIndex &index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool canFetchMore(const QModelIndex &parent) const override;
    // The next rows, read in the background; nothing while readsOnWhenAsked.
    void fetchMore(const QModelIndex &parent) override;
    // The next rows, read in the background (fetchMore() whatever
    // readsOnWhenAsked says).
    void readOn();
    // fetchMore() reads nothing: the rows come only by readOn() and
    // readToEnd(). For a list shown at its full height: Qt's views read on
    // whenever their last row lies on their viewport, which such a list's
    // always does (a note's 20,000 children were all read as it opened).
    void setReadsOnWhenAsked(bool asked) { m_readsOnWhenAsked = asked; }

    const QList<LiveListModel *> &parts() const { return m_parts; }
    // Shows these notes in `part` (a list in key order) with their extras,
    // both read elsewhere (a search on the store's background context):
    // nothing is read here. Extras missing from `extras` are read.
    void showRows(int part, const QList<Notes> &notes, const QHash<QString, NoteRowExtras> &extras);
    // The next rows read here, now (fetchMore() reads them in the background).
    void fetchMoreNow();
    // Reads on in the background, batch after batch, until every part holds
    // all its rows, then runs `then` (at once when they do already); the
    // window keeps taking keys meanwhile. A later call replaces `then`.
    void readToEnd(std::function<void()> then);
    // What readToEnd() was to run is not run (the user asked for something
    // else meanwhile); the rows read so far stay.
    void stopReadingToEnd();
    // The most rows one step of readToEnd() reads.
    static constexpr int readToEndBatch = 1000;
    // Whether readToEnd() reads on (readToEndOver() once it no longer does).
    bool isReadingToEnd() const { return bool(m_whenReadToEnd); }
    // The note the user is on stays loaded through changes they did not
    // make (LiveListModel::keepLoaded), in whichever part holds it.
    void keepLoaded(const QString &key);
    int rowOf(const QString &key) const;
    QStringList noteIds() const;
    QString keyAt(int row) const;
    int noteCount() const;
    // The extras of a listed note (empty ones for any other key).
    NoteRowExtras extrasOf(const QString &postId) const { return m_extras.value(postId); }

  Q_SIGNALS:
    // After any change of the rows.
    void rowsChanged();
    // readToEnd() no longer reads on: every row is read (told before what
    // it then runs), or it was stopped.
    void readToEndOver();

  private:
    // Whether the views hear of a change of a part's rows now.
    bool isChanging() const;
    int ownRowsAfter() const override { return m_footerShown ? 1 : 0; }
    bool footerWanted() const;
    void updateFooter();
    // The next step of readToEnd().
    void readOnToEnd();
    void rowsArrived(int part, int first, int last) override;
    void rowsLeaving(int part, int first, int last) override;
    void rowsLeft() override;
    void listReset(int part) override;
    void listDataChanged(int first, int last, const QList<int> &roles) override;
    void rowsChangedInLists() override;
    const Notes &noteAt(int part, int row) const;
    // The user's writes of these rows began or ended waiting.
    void showWaitingWrites(const QSet<QString> &keys);
    // The note of a row with its texts' longer heads, read by its key.
    Notes noteWithLongerTexts(int part, int row) const;
    // The title a row is named by (noteDisplayTitle()): from the longer
    // heads when the heads the row keeps hold too few characters for it.
    QString displayTitleAt(int part, int row) const;
    // The rows whose longer heads were read that `changes` names (every
    // such row without it) get dataChanged with LongerTextsRole: their own
    // heads may be the same while what follows them changed.
    void tellOfChangedLongerHeads(const StoreChangeSet *changes);
    // Reads the extras of these rows (rows of the parts) and tells the
    // views of those that changed.
    // Only the `parts` (noteRowExtrasPart) of rows that have extras are read
    // again; the rest of theirs stays.
    void readExtras(const QList<NoteRowKey> &keys, bool announce, int parts = noteRowExtrasPart::all);
    // Takes these extras for their rows, as readExtras() takes what it read
    // (only `parts` of them, the rest of a row's stays).
    void applyExtras(const QHash<QString, NoteRowExtras> &read, bool announce, int parts);
    void readExtrasOfRows(int part, int first, int last, bool announce);
    // Takes the extras of these rows from `given` where it holds them for
    // the row's parent; reads the others.
    void takeExtras(const QList<NoteRowKey> &keys, const QHash<QString, NoteRowExtras> &given, bool announce);
    // The extras of these rows of `part`: from the background read that
    // brought the rows, else read here.
    void takeOrReadExtras(int part, const QList<NoteRowKey> &keys);
    QList<NoteRowKey> keysOfRows(int part, int first, int last) const;
    void readAllExtras(bool announce);
    // Follows `followed` on the store's background context (the rows it
    // touches found and their extras read there), or with none, reads every
    // listed row's extras there; told in a later turn, for the rows listed
    // then. A notice before it is back (which it may not show) reads again,
    // following that notice too.
    void readExtrasInBackground(std::optional<StoreChangeSet> followed);
    // Follows a store change: here, or `inBackground`; a change naming more
    // rows than a list patches reads every row's extras in the background.
    void onStoreChanged(const StoreChangeSet &changes, bool inBackground = false);
    // The parent of a listed note (found by its key), or none.
    std::optional<QString> listedParentOf(const QString &postId) const;
    // Every listed row's key (a walk of the rows: only for a read of every
    // row's extras).
    QList<NoteRowKey> listedKeys() const;
    void setUid(const QString &uid);

    PersistenceController &m_store;
    QList<LiveListModel *> m_parts;
    QList<int> m_textHeads; // per part: the heads its rows keep of their texts (textHeadOf())
    mutable QSet<QString> m_longerHeadsRead; // the notes whose longer heads a row was laid out from
    bool m_withFooter;
    bool m_footerShown = false;
    QString m_uid;
    ListedExtras m_extras;                  // postId -> extras, for the listed notes
    QStringList m_leaving;                  // keys of rows being removed
    GatheredChanges m_whileApplying;        // the notices that came while an answer was applied
    bool m_fetchAsked = false;              // a fetchMore() came while a part's rows changed
    bool m_readsOnWhenAsked = false;        // (setReadsOnWhenAsked())
    std::function<void()> m_whenReadToEnd;  // readToEnd() under way: what it then runs
    quint64 m_extrasRead = 0;               // the background read of extras waited for, or 0
    quint64 m_lastExtrasRead = 0;           // (counts them)
    std::optional<StoreChangeSet> m_extrasFollowed; // the changes it follows; none: it reads every listed row's
    mutable QHash<QString, QUrl> m_favicons; // linkUrl -> its favicon request
};

} // namespace tsy

Q_DECLARE_METATYPE(tsy::Notes)
Q_DECLARE_METATYPE(tsy::NoteRowExtras)
