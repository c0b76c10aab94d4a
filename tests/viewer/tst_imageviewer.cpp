/*
 * Tests SheetImageViewer, the popover over an edit's FileUiTemp entries that shows one staged
 * picture. It covers deletion through its confirmation box, fitting the picture whole, and closing
 * by Escape or Return. Each test stages entries with staged(), writes bytes where a picture must
 * decode, then checks the filesChanged signal, the files left on disk and whether the popover is
 * still visible.
 */
#include "TestEnv.h"
#include "ViewerTestSupport.h"
#include "store/WorkFolders.h"
#include "viewer/LocalImageView.h"
#include "viewer/MaterialButton.h"
#include "viewer/SheetImageViewer.h"

#include <QPushButton>

using namespace tsy;
using namespace tsy::viewertest;

namespace
{
// An entry of the edit whose copy lives where stagedFilePath puts that id and name; the file
// itself is not written here.
FileUiTemp staged(const QString &fileId, const QString &fileName)
{
    FileUiTemp file;
    file.fileId = fileId;
    file.fileName = fileName;
    file.postId = QStringLiteral("user000001_edit000001");
    file.fileTmpPath = stagedFilePath(fileId, fileName);
    return file;
}

// Taps every button of the box whose text matches; no match taps nothing.
void press(QMessageBox *box, const QString &text)
{
    for (QAbstractButton *button : box->buttons())
        if (button->text() == text)
            tap(button);
}
} // namespace

class TestImageViewer : public QObject
{
    Q_OBJECT
  private Q_SLOTS:
    void initTestCase() { nameTestApplication("tst_imageviewer"); }

    // "Delete" then "Confirm": every entry with the id leaves the editor's
    // list; the staged copy goes only when it was staged in this edit.
    void deleteRemovesFromTheEdit_data()
    {
        // stored puts the shown id in the set given as the third constructor argument; copyKept is
        // whether its staged file must survive the deletion.
        QTest::addColumn<bool>("stored");
        QTest::addColumn<bool>("copyKept");
        QTest::newRow("staged in this edit") << false << false;
        QTest::newRow("attachment of the stored note") << true << true;
    }
    void deleteRemovesFromTheEdit()
    {
        QFETCH(bool, stored);
        QFETCH(bool, copyKept);
        const FileUiTemp shown = staged(QStringLiteral("user_pop00001"), QStringLiteral("Sea.PNG"));
        const FileUiTemp other = staged(QStringLiteral("user_pop00002"), QStringLiteral("hill.jpg"));
        QVERIFY(writeFile(shown.fileTmpPath, pngBytes(200, 100, Qt::cyan)));
        QVERIFY(writeFile(other.fileTmpPath, pngBytes(10, 10, Qt::cyan)));
        QList<FileUiTemp> changed;
        bool told = false;
        // shown appears twice, so one deletion must drop both entries and leave only other.
        SheetImageViewer popover({shown, other, shown}, shown, stored ? QSet<QString>{shown.fileId} : QSet<QString>{});
        connect(&popover, &SheetImageViewer::filesChanged, this, [&](const QList<FileUiTemp> &files) {
            changed = files;
            told = true;
        });
        popover.show();
        QCOMPARE(popover.imageView()->url(), QUrl::fromLocalFile(shown.fileTmpPath));

        tap(popover.deleteButton());
        QVERIFY(popover.confirmation());
        QCOMPARE(popover.confirmation()->text(), QStringLiteral("Confirm Deletion"));
        QCOMPARE(popover.confirmation()->informativeText(), QStringLiteral("Sea.PNG"));
        // Cancel first: no signal is sent and the popover stays open.
        press(popover.confirmation(), QStringLiteral("Cancel"));
        QVERIFY(!told);
        QVERIFY(popover.isVisible());

        tap(popover.deleteButton());
        press(popover.confirmation(), QStringLiteral("Confirm"));
        QVERIFY(told);
        QCOMPARE(changed, QList<FileUiTemp>{other});
        // The staged copy goes only when the id was not in the set; other's copy stays in both
        // rows.
        QCOMPARE(QFileInfo::exists(shown.fileTmpPath), copyKept);
        QVERIFY(QFileInfo::exists(other.fileTmpPath));
        QVERIFY(!popover.isVisible());
    }

    // Fitted whole: a wide picture spans the width, a tall one the height.
    void imageIsFittedNotCropped_data()
    {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<bool>("fillsWidth");
        QTest::newRow("wide") << QSize(400, 100) << true;
        QTest::newRow("tall") << QSize(100, 400) << false;
    }
    void imageIsFittedNotCropped()
    {
        QFETCH(QSize, picture);
        QFETCH(bool, fillsWidth);
        // The id carries the width, 400 or 100, so each row stages a file of its own.
        const FileUiTemp file = staged(QStringLiteral("user_fit%1").arg(picture.width()), QStringLiteral("f.png"));
        QVERIFY(writeFile(file.fileTmpPath, pngBytes(picture.width(), picture.height(), Qt::gray)));
        SheetImageViewer popover({file}, file, {});
        popover.show();
        QVERIFY(QTest::qWaitFor([&] { return popover.imageView()->hasImage(); }, 5000));
        const QRect drawn = popover.imageView()->imageRect();
        // The drawn rect stays inside the view and meets it on one axis: the 400x100 picture is
        // bounded by the width, the 100x400 one by the height.
        QVERIFY(popover.imageView()->rect().contains(drawn));
        QCOMPARE(fillsWidth ? drawn.width() : drawn.height(),
                 fillsWidth ? popover.imageView()->width() : popover.imageView()->height());
    }

    void escapeCloses()
    {
        const FileUiTemp file = staged(QStringLiteral("user_esc00001"), QStringLiteral("e.png"));
        SheetImageViewer popover({file}, file, {});
        popover.show();
        QCOMPARE(popover.closeButton()->toolTip(), QStringLiteral("ESC"));
        QTest::keyClick(&popover, Qt::Key_Escape);
        QVERIFY(!popover.isVisible());
    }

    // Return closes the popover; the image stays and nothing is asked.
    void returnClosesWithoutDeleting()
    {
        const FileUiTemp file = staged(QStringLiteral("user_ret00001"), QStringLiteral("r.png"));
        SheetImageViewer popover({file}, file, {});
        bool changed = false;
        connect(&popover, &SheetImageViewer::filesChanged, this, [&] { changed = true; });
        popover.show();
        popover.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&popover));
        // The close button holds the focus at start, so Return presses it and does not start a
        // deletion.
        QCOMPARE(popover.focusWidget(), popover.closeButton());
        QTest::keyClick(popover.focusWidget(), Qt::Key_Return);
        QVERIFY(!popover.isVisible());
        // A null confirmation shows no delete box was ever made.
        QVERIFY(!popover.confirmation());
        QVERIFY(!changed);
    }
};

TSY_TEST_MAIN(TestImageViewer)
#include "tst_imageviewer.moc"
