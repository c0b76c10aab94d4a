// Names shown to the user: a direction control in a file name or a link
// title is shown as its code and the name is isolated, so that a name cannot
// reverse part of itself and pose as another, in every place that shows
// one (rows, strips, sheets, questions, tooltips, accessible names); the
// stored name is kept.

#include "TestApplication.h"
#include "TestEnv.h"
#include "app/ShownName.h"
#include "browser/NoteRowLayout.h"
#include "editor/AttachmentStrips.h"
#include "viewer/FileRowButton.h"
#include "viewer/FilesSheet.h"
#include "viewer/ImagesContainer.h"
#include "viewer/ImagesSheet.h"
#include "viewer/LinksSheet.h"
#include "viewer/LocalImageView.h"

#include <QAbstractButton>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

using namespace tsy;

namespace
{
// U+2068 FIRST STRONG ISOLATE and U+2069 POP DIRECTIONAL ISOLATE, the pair shownName puts around a
// name it has changed.
const QChar isolate(0x2068);
const QChar popIsolate(0x2069);

// Each value picks one widget, dialog or row layout that textsShown builds to read the texts it
// shows.
enum class Place {
    editorImageTile,
    editorFilesRow,
    editorLinksRow,
    filesSheetRow,
    filesSheetRemoveQuestion,
    filesSheetSaveDialog,
    linksSheetRow,
    linksSheetRemoveQuestion,
    viewerImageTile,
    imagesSheet,
    noteRowLink,
    noteRowLinksSummary,
    noteRowFilesSummary,
};

// The note every link and file in these cases belongs to.
const QString postId = QStringLiteral("user000001_shown00001");

// Joins the non-empty texts of every label under widget with '|'; empty labels are skipped so they
// add no separators.
QString labelTexts(const QWidget *widget)
{
    QStringList texts;
    for (const QLabel *label : widget->findChildren<QLabel *>())
        if (!label->text().isEmpty())
            texts << label->text();
    return texts.join(u'|');
}

// The texts the place shows of a file or link named `name`.
QStringList textsShown(Place place, const QString &name)
{
    // The same name goes into a stored link, a stored file and their edited forms; each case uses
    // the form its widget takes.
    Links link;
    link.linkId = QStringLiteral("l1");
    link.linkUrl = QStringLiteral("https://a.example/page");
    link.postId = postId;
    link.title = name;
    Files file;
    file.fileId = QStringLiteral("user000001_f1");
    file.fileName = name;
    file.fileSize = 2048;
    file.postId = postId;
    file.storageId = QStringLiteral("s3");
    FileUiTemp edited{file.fileId, name, 2048, postId, 1, QString(), QString()};
    const LinkLite editedLink{link.linkId, link.linkUrl, postId, name, 1};

    switch (place) {
    case Place::editorImageTile: {
        // The image places show name plus ".png"; the code must still appear inside that text.
        edited.fileName = name + QStringLiteral(".png");
        ImageTile tile(edited);
        return {tile.accessibleName(), tile.toolTip()};
    }
    case Place::editorFilesRow: {
        AttachmentStrips strips;
        strips.setContent({edited}, {});
        return {strips.filesRowTexts().value(0)};
    }
    case Place::editorLinksRow: {
        AttachmentStrips strips;
        strips.setContent({}, {editedLink});
        return {strips.linksRowTexts().value(0)};
    }
    case Place::filesSheetRow: {
        FilesSheet sheet({edited.notDownloadedRow()}, true, [](const QString &) {});
        FileRowButton *row = sheet.rowButton(file.fileId);
        // A files sheet row has three texts to check: the row's accessible name and tooltip and
        // the trash button's accessible name.
        return {row->accessibleName(), row->toolTip(), sheet.trashButton(file.fileId)->accessibleName()};
    }
    case Place::filesSheetRemoveQuestion: {
        FilesSheet sheet({edited.notDownloadedRow()}, true, [](const QString &) {});
        sheet.show();
        // Clicking trash opens the removal question; qWaitFor gives up after its timeout, and then
        // an empty string is returned, which fails the contains check.
        QTest::mouseClick(sheet.trashButton(file.fileId), Qt::LeftButton);
        QMessageBox *box = nullptr;
        (void)QTest::qWaitFor([&] { return (box = sheet.findChild<QMessageBox *>()) && box->isVisible(); });
        return {box ? box->text() + u'|' + box->informativeText() : QString()};
    }
    case Place::filesSheetSaveDialog: {
        // The name the save dialog offers for the file (the one saved).
        FilesSheet sheet({edited.notDownloadedRow()}, true, [](const QString &) {});
        sheet.show();
        // Clicking the row of a file not yet downloaded opens a save dialog; the file name it
        // offers is what gets saved.
        QTest::mouseClick(sheet.rowButton(file.fileId), Qt::LeftButton);
        (void)QTest::qWaitFor([&] { return sheet.saveDialog() != nullptr; });
        return {sheet.saveDialog() ? QFileInfo(sheet.saveDialog()->selectedFiles().value(0)).fileName() : QString()};
    }
    case Place::linksSheetRow: {
        LinksSheet sheet({link});
        LinkRowButton *row = sheet.rowButtons().value(0);
        return {row->accessibleName(), labelTexts(row)};
    }
    case Place::linksSheetRemoveQuestion: {
        // The sheet starts with no stored links, so the removal question must come from the links
        // set by setEditLinks.
        LinksSheet sheet(QList<Links>{});
        sheet.setEditLinks({editedLink});
        sheet.show();
        QTest::mouseClick(sheet.trashButton(editedLink.linkId), Qt::LeftButton);
        QMessageBox *box = nullptr;
        (void)QTest::qWaitFor([&] { return (box = sheet.confirmation()) && box->isVisible(); });
        return {box ? box->text() + u'|' + box->informativeText() : QString()};
    }
    case Place::viewerImageTile: {
        file.fileName = name + QStringLiteral(".png");
        // The viewer's image strip makes one tile for the stored file.
        ImagesContainer strip({file}, {});
        ImageStripTile *tile = strip.tiles().value(0);
        return {tile->accessibleName(), tile->toolTip()};
    }
    case Place::imagesSheet: {
        file.fileName = name + QStringLiteral(".png");
        ImagesSheet sheet(0, {file});
        return {sheet.imageView()->accessibleName()};
    }
    case Place::noteRowLink:
    case Place::noteRowLinksSummary:
    case Place::noteRowFilesSummary: {
        NoteRowInput input;
        input.note.postId = postId;
        input.note.title = QStringLiteral("Title");
        input.note.idPostStatus = PostStatus::active;
        // Files summary takes one file; links summary needs a second link; a single link shows as
        // a link row.
        if (place == Place::noteRowFilesSummary) {
            input.extras.files << file;
        } else {
            input.extras.links << link;
            if (place == Place::noteRowLinksSummary) {
                Links second = link;
                second.linkId = QStringLiteral("l2");
                input.extras.links << second;
            }
        }
        const NoteRowLayout l = layoutNoteRow(input, 600, 8, 8);
        if (place == Place::noteRowLink)
            return {l.linkRows.value(0).titleLines.join(QString())};
        return {place == Place::noteRowFilesSummary ? l.filesSummaryName : l.linksSummaryTitle};
    }
    }
    // Every Place returns above; an empty list here fails the !texts.isEmpty check.
    return {};
}

} // namespace

class TestShownName : public QObject
{
    Q_OBJECT
  private Q_SLOTS:
    void initTestCase() { test::nameTestApplication("tst_shownname"); }

    void controlsShownAndNameIsolated_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("shown"); // isolated; none: the name as it is
        QTest::newRow("plain") << QStringLiteral("report.pdf") << QString();
        QTest::newRow("right-to-left override")
            << QStringLiteral("invoice\u202Etxt.exe") << QStringLiteral("invoice<U+202E>txt.exe");
        QTest::newRow("embedding and its end")
            << QStringLiteral("a\u202Bb\u202Cc") << QStringLiteral("a<U+202B>b<U+202C>c");
        QTest::newRow("isolates") << QStringLiteral("\u2067x\u2069.txt") << QStringLiteral("<U+2067>x<U+2069>.txt");
        QTest::newRow("right-to-left mark")
            << QStringLiteral("pay\u200Fgnp.exe") << QStringLiteral("pay<U+200F>gnp.exe");
        // Right-to-left letters are not controls, so the name is left as is and not isolated.
        QTest::newRow("right-to-left letters stay") << QStringLiteral("ملف.txt") << QString();
    }
    void controlsShownAndNameIsolated()
    {
        QFETCH(QString, name);
        QFETCH(QString, shown);
        // A null shown means shownName returns the name unchanged; otherwise the codes inside one
        // isolate pair.
        QCOMPARE(shownName(name), shown.isNull() ? name : isolate + shown + popIsolate);
    }

    // Every place that shows a file's or a link's name shows the control as
    // its code and never the control itself.
    void everyPlaceShowsTheCodes_data()
    {
        QTest::addColumn<Place>("place");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("code");
        const std::pair<Place, const char *> places[] = {
            {Place::editorImageTile, "editor image tile"},
            {Place::editorFilesRow, "editor files row"},
            {Place::editorLinksRow, "editor links row"},
            {Place::filesSheetRow, "files sheet row"},
            {Place::filesSheetRemoveQuestion, "files sheet Confirm Remove"},
            {Place::filesSheetSaveDialog, "files sheet save dialog"},
            {Place::linksSheetRow, "links sheet row"},
            {Place::linksSheetRemoveQuestion, "links sheet Confirm Remove"},
            {Place::viewerImageTile, "viewer image tile"},
            {Place::imagesSheet, "images sheet"},
            {Place::noteRowLink, "note row link"},
            {Place::noteRowLinksSummary, "note row links summary"},
            {Place::noteRowFilesSummary, "note row files summary"},
        };
        // Each name holds one control, U+2068 and U+2069 among them, so the wrapper's own isolates
        // have to be told apart from the name's.
        const struct {
            const char *name;
            QString text;
            QString code;
        } names[] = {
            {"U+202E", QStringLiteral("invoice\u202Etxt.exe"), QStringLiteral("<U+202E>")},
            {"U+2066", QStringLiteral("pay\u2066gnp.exe"), QStringLiteral("<U+2066>")},
            {"U+2067", QStringLiteral("pay\u2067gnp.exe"), QStringLiteral("<U+2067>")},
            {"U+2068", QStringLiteral("pay\u2068gnp.exe"), QStringLiteral("<U+2068>")},
            {"U+2069", QStringLiteral("pay\u2069gnp.exe"), QStringLiteral("<U+2069>")},
            {"U+200F", QStringLiteral("pay\u200Fgnp.exe"), QStringLiteral("<U+200F>")},
        };
        // Every place is paired with every name: 13 places by 6 names makes 78 rows.
        for (const auto &[place, placeName] : places)
            for (const auto &name : names)
                QTest::addRow("%s, %s", placeName, name.name) << place << name.text << name.code;
    }
    void everyPlaceShowsTheCodes()
    {
        QFETCH(Place, place);
        QFETCH(QString, name);
        QFETCH(QString, code);
        // For "<U+202E>", mid(3, 4) is "202E", read as hex 0x202E, the control itself.
        const QChar control(code.mid(3, 4).toUShort(nullptr, 16));
        const QStringList texts = textsShown(place, name);
        QVERIFY(!texts.isEmpty());
        for (const QString &text : texts) {
            QVERIFY2(text.contains(code), qPrintable(text));
            // The isolate around the name is the only direction control left.
            QString bare = text;
            // All isolate and pop-isolate characters are removed before looking for the control.
            bare.remove(isolate).remove(popIsolate);
            QVERIFY2(!bare.contains(control), qPrintable(text));
        }
    }

    // Only what is shown changes: the link row's title text stays the stored title, control
    // included.
    void linkRowKeepsTheStoredTitle()
    {
        const QString title = QStringLiteral("invoice\u202Etxt.exe");
        Links link;
        link.linkId = QStringLiteral("l1");
        link.linkUrl = QStringLiteral("https://a.example");
        link.title = title;
        LinksSheet sheet({link});
        QCOMPARE(sheet.rowButtons().size(), 1);
        QCOMPARE(sheet.rowButtons().first()->titleText(), title); // kept as stored
    }
};

TSY_TEST_MAIN(TestShownName)
#include "tst_shownname.moc"
