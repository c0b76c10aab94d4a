// The emoji picker: Unicode's emoji list read as groups, search, keys, and the
// choice going into the editor at the cursor as one undo step.

#include "SheetTestSupport.h"
#include "editor/EmojiPicker.h"
#include "platform/widgets/ColourEmoji.h"
#include "editor/PrivateCommentSheet.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QTabBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QToolButton>

using namespace tsy;
using namespace tsy::editortest;

namespace
{

// Excerpt in the layout of Unicode's emoji-test.txt. Group and subgroup headers come first, then
// lines with code points, a status after ';', and the emoji, version and name after '#'. The
// excerpt holds fully qualified, unqualified and skin-tone entries plus a Component group, so that
// the parser's filtering can be checked.
const char *sample = "# group: Smileys & Emotion\n"
                     "# subgroup: face-smiling\n"
                     "1F600 ; fully-qualified # \xF0\x9F\x98\x80 E1.0 grinning face\n"
                     "263A FE0F ; fully-qualified # \xE2\x98\xBA\xEF\xB8\x8F E0.6 smiling face\n"
                     "263A ; unqualified # \xE2\x98\xBA E0.6 smiling face\n"
                     "# group: People & Body\n"
                     "1F44B ; fully-qualified # \xF0\x9F\x91\x8B E0.6 waving hand\n"
                     "1F44B 1F3FB ; fully-qualified # \xF0\x9F\x91\x8B\xF0\x9F\x8F\xBB E1.0 waving hand: light skin tone\n"
                     "# group: Component\n"
                     "1F3FB ; component # \xF0\x9F\x8F\xBB E1.0 light skin tone\n";

// Clicks the button and waits for a visible EmojiPicker child. The wait's result is ignored, so
// the returned pointer is the last one found: null if no picker child appeared, which makes the
// callers' QVERIFY(picker) fail.
EmojiPicker *openedPicker(QWidget *sheet, QToolButton *button)
{
    QTest::mouseClick(button, Qt::LeftButton);
    EmojiPicker *picker = nullptr;
    (void)QTest::qWaitFor([&] { return (picker = sheet->findChild<EmojiPicker *>()) && picker->isVisible(); });
    return picker;
}

} // namespace

// Each test function opens its own SheetHost, and the store is emptied before each one.
class TestEmojiPicker : public QObject
{
    Q_OBJECT

  private Q_SLOTS:
    // Runs once: names the application for this run and stores testUid as the storage user.
    void initTestCase()
    {
        QCoreApplication::setApplicationName(QStringLiteral("tst_emojipicker"));
        StorageUser().setUid(testUid);
    }
    void init() { clearStore(); }

    // From the sample, the Component group is dropped, the unqualified smiling face is skipped,
    // and the skin-tone variant is not listed beside the waving hand. Search ignores case and
    // needs every word: "FACE smil" matches only the smiling face, while "face" matches both
    // faces.
    void readsGroupsOfFullyQualifiedEmoji()
    {
        const QList<EmojiGroup> groups = parseEmojiTest(QString::fromUtf8(sample));
        QCOMPARE(groups.size(), 2); // no "Component"
        QCOMPARE(groups[0].name, QStringLiteral("Smileys & Emotion"));
        QCOMPARE(groups[0].emoji.size(), 2); // not the unqualified one
        QCOMPARE(groups[0].emoji[0].text, QStringLiteral("\U0001F600"));
        QCOMPARE(groups[0].emoji[0].name, QStringLiteral("grinning face"));
        QCOMPARE(groups[0].emoji[1].text, QStringLiteral("\u263A\uFE0F"));
        QCOMPARE(groups[1].emoji.size(), 1); // the skin tones stand behind the base
        QCOMPARE(groups[1].emoji[0].name, QStringLiteral("waving hand"));
        QCOMPARE(searchEmoji(groups, QStringLiteral("FACE smil")).size(), 1);
        QCOMPARE(searchEmoji(groups, QStringLiteral("face")).size(), 2);
    }

    void theInstalledListIsRead()
    {
        // Reads the list installed on the machine; fewer than 9 groups means the data file is
        // absent, as the failure message says.
        const QList<EmojiGroup> &groups = emojiCatalog();
        QVERIFY2(groups.size() >= 9, "unicode-data's emoji-test.txt is missing (scripts/install-deps)");
        QCOMPARE(groups.first().name, QStringLiteral("Smileys & Emotion"));
        QCOMPARE(groups.first().emoji.first().text, QStringLiteral("\U0001F600"));
    }

    // With the cursor between "a" and "b", the picker opens with its search field focused and the
    // first group showing. Ctrl+PageDown and Ctrl+PageUp switch group tabs. After a search, Down
    // moves focus into the grid, and Return on a cell inserts that emoji, closes the picker and
    // returns focus to the text.
    void pickedEmojiGoesToTheCursorAsOneStep()
    {
        SheetHost host;
        NoteEditSheet *sheet = host.open();
        typeInto(sheet->textEditor(), QStringLiteral("ab"));
        QTest::keyClick(sheet->textEditor(), Qt::Key_Left);
        EmojiPicker *picker = openedPicker(sheet, sheet->emojiButton());
        QVERIFY(picker);
        QTRY_VERIFY(picker->searchField()->hasFocus());
        QCOMPARE(picker->shownEmoji().first(), QStringLiteral("\U0001F600"));
        // Ctrl+Page Down shows the next group, Ctrl+Page Up the first again.
        QTest::keyClick(picker->searchField(), Qt::Key_PageDown, Qt::ControlModifier);
        QCOMPARE(picker->groupTabs()->currentIndex(), 1);
        QVERIFY(picker->shownEmoji().first() != QStringLiteral("\U0001F600"));
        QTest::keyClick(picker->searchField(), Qt::Key_PageUp, Qt::ControlModifier);
        QCOMPARE(picker->groupTabs()->currentIndex(), 0);

        QTest::keyClicks(picker->searchField(), QStringLiteral("red heart"));
        QVERIFY(picker->shownEmoji().contains(QStringLiteral("\u2764\uFE0F")));
        QTest::keyClick(picker->searchField(), Qt::Key_Down);
        QVERIFY(picker->grid()->hasFocus());
        // indexOf returns qsizetype; setCurrentRow takes an int.
        const int index = int(picker->shownEmoji().indexOf(QStringLiteral("\u2764\uFE0F")));
        picker->grid()->setCurrentRow(index);
        QPointer<EmojiPicker> alive(picker);
        QTest::keyClick(picker->grid(), Qt::Key_Return);
        QTRY_VERIFY(alive.isNull());
        QCOMPARE(sheet->model()->editComment(), QStringLiteral("a\u2764\uFE0Fb"));
        // Drawn from the colour font, between letters of the text's own.
        const QTextBlock block = sheet->textEditor()->document()->firstBlock();
        // Exactly one format range, starting at position 1, where the emoji was inserted, set to
        // the colour emoji family; "a" and "b" keep the text's own font. Polled because the range
        // is applied after the insertion.
        QTRY_COMPARE(block.layout()->formats().size(), 1);
        QCOMPARE(block.layout()->formats().first().start, 1);
        QCOMPARE(block.layout()->formats().first().format.fontFamilies().toStringList(),
                 QStringList{colourEmojiFamily()});
        QCOMPARE(sheet->focusWidget(), sheet->textEditor()); // the focus goes back to the text
        sheet->activateWindow(); // the window manager's part, once the popup is gone
        QVERIFY(QTest::qWaitForWindowActive(sheet));
        // One Ctrl+Z removes the whole inserted sequence, including its U+FE0F, in a single step.
        QTest::keyClick(sheet->textEditor(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(sheet->model()->editComment(), QStringLiteral("ab"));
    }

    // The grid draws its emoji from the colour font, and shows only those
    // the font draws as one picture in a cell: no joined sequence falls
    // apart into its parts or is cut short.
    void gridShowsColourEmojiOnePerCell()
    {
        SheetHost host;
        NoteEditSheet *sheet = host.open();
        EmojiPicker *picker = openedPicker(sheet, sheet->emojiButton());
        QVERIFY(picker);
        // Both the grid and the group tabs must resolve to the colour emoji family, not a fallback
        // font.
        QCOMPARE(QFontInfo(picker->grid()->font()).family(), colourEmojiFamily());
        QCOMPARE(QFontInfo(picker->groupTabs()->font()).family(), colourEmojiFamily());
        QStringList all;
        // Switches through every tab and collects what each one shows, so all groups are checked.
        for (int group = 0; group < picker->groupTabs()->count(); ++group) {
            picker->groupTabs()->setCurrentIndex(group);
            all << picker->shownEmoji();
        }
        QVERIFY(all.size() > 1000);
        // A sequence joined by U+200D must appear as one entry, not as its separate parts.
        QVERIFY(all.contains(QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467"))); // known to the font
        const QFontMetrics cell(picker->grid()->font());
        for (const QString &emoji : std::as_const(all)) {
            QVERIFY2(drawnAsOneColourEmoji(emoji), qPrintable(emoji));
            // Each emoji's advance must fit in a grid cell, with 4 pixels to spare.
            QVERIFY2(cell.horizontalAdvance(emoji) <= picker->grid()->gridSize().width() - 4, qPrintable(emoji));
        }
        picker->groupTabs()->setCurrentIndex(0);
        const QImage grid = picker->grid()->viewport()->grab().toImage();
        // Counts pixels whose largest and smallest RGB channels differ by more than 100, which
        // means strongly saturated colour. Grey text on a plain background gives almost none, so
        // more than 1000 such pixels in the first group shows that colour glyphs were drawn.
        int coloured = 0;
        for (int y = 0; y < grid.height(); ++y)
            for (int x = 0; x < grid.width(); ++x) {
                const QColor c = grid.pixelColor(x, y);
                coloured += std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()}) > 100;
            }
        QVERIFY(coloured > 1000);
    }

    // The picker opens next to the button that opened it, on the screen.
    void opensUnderItsButton()
    {
        SheetHost host;
        NoteEditSheet *sheet = host.open();
        QToolButton *button = sheet->emojiButton();
        // Away from the screen's edges, so that nothing moves the picker aside.
        const QRect area = button->screen()->availableGeometry();
        // Moves the sheet 100 pixels right and 50 pixels down from the area's corner, then waits
        // until the window system has applied the move.
        sheet->move(area.left() + 100, area.top() + 50);
        QTRY_COMPARE(sheet->pos(), QPoint(area.left() + 100, area.top() + 50));
        EmojiPicker *picker = openedPicker(sheet, button);
        QVERIFY(picker);
        // Button rectangle in global coordinates, comparable with the picker's frameGeometry.
        const QRect anchor(button->mapToGlobal(QPoint(0, 0)), button->size());
        const QRect shown = picker->frameGeometry();
        QVERIFY2(qAbs(shown.center().x() - anchor.center().x()) <= 1,
                 qPrintable(QStringLiteral("picker %1..%2, button centre %3")
                                .arg(shown.left())
                                .arg(shown.right())
                                .arg(anchor.center().x())));
        QVERIFY(shown.top() > anchor.bottom());
        QVERIFY(area.contains(shown));
    }

    // Escape in the picker's search closes only the picker, which is either deleted or hidden.
    // Although the title has been edited, the sheet stays open with no "exitWithoutSave" question,
    // and its edit is kept.
    void escapeClosesThePickerOnly()
    {
        SheetHost host;
        QPointer<NoteEditSheet> sheet = host.open();
        typeInto(sheet->titleEditor(), QStringLiteral("t"));
        QPointer<EmojiPicker> picker = openedPicker(sheet, sheet->emojiButton());
        QVERIFY(picker);
        QTest::keyClick(picker->searchField(), Qt::Key_Escape);
        QTRY_VERIFY(picker.isNull() || !picker->isVisible());
        QVERIFY(sheet && sheet->isVisible());
        QVERIFY(!sheet->findChild<QMessageBox *>(QStringLiteral("exitWithoutSave")));
        QCOMPARE(sheet->model()->editTitle(), QStringLiteral("t"));
    }

    void privateCommentTakesAnEmoji()
    {
        const QString postId = testId("note");
        storeNote(postId, QStringLiteral("T"), {});
        SheetHost host;
        // static_cast assumes the window returned for a stored postId is a PrivateCommentSheet.
        auto *sheet = static_cast<PrivateCommentSheet *>(openPrivateCommentSheet(postId, host.env, &host.window));
        sheet->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(sheet));
        QTest::keyClicks(sheet->editor(), QStringLiteral("ok "));
        EmojiPicker *picker = openedPicker(sheet, sheet->emojiButton());
        QVERIFY(picker);
        QTest::keyClicks(picker->searchField(), QStringLiteral("grinning face"));
        // Return in the search field with no grid cell chosen inserts the first match, added after
        // the typed "ok ".
        QTest::keyClick(picker->searchField(), Qt::Key_Return); // the first match
        QTRY_COMPARE(sheet->editor()->exactText(), QStringLiteral("ok \U0001F600"));
    }
};

TSY_TEST_MAIN(TestEmojiPicker)
#include "tst_emojipicker.moc"
