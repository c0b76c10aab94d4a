// A middle click pastes the desktop's selection into a one-line field; it
// follows the field's rule as Ctrl+V does: text goes in, files (a file
// manager's selection, a list of file addresses) are refused with a toast.
// Runs on a real X display (xvfb-run), where there is a selection.

#include "TestApplication.h"
#include "TestEnv.h"
#include "app/NoFilesHere.h"
#include "platform/widgets/ToastOverlay.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMimeData>
#include <QVBoxLayout>
#include <QtTest>

using namespace tsy;

class TestSelectionPaste : public QObject
{
    Q_OBJECT
  private Q_SLOTS:
    void initTestCase()
    {
        test::nameTestApplication("tst_selectionpaste");
        QVERIFY2(QGuiApplication::clipboard()->supportsSelection(), "no selection: run this test through ctest");
    }

    void middleClickFollowsTheFieldsRule_data()
    {
        QTest::addColumn<bool>("files");
        QTest::newRow("text") << false;
        QTest::newRow("a list of files, with their paths as text") << true;
    }
    void middleClickFollowsTheFieldsRule()
    {
        QFETCH(bool, files);
        QWidget window;
        auto *field = new QLineEdit(&window);
        (new QVBoxLayout(&window))->addWidget(field);
        window.resize(400, 200);
        refuseFilesIn(field);
        ToastOverlay toasts(&window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        field->setText(QStringLiteral("ab "));

        auto *data = new QMimeData;
        if (files) {
            data->setUrls({QUrl::fromLocalFile(QStringLiteral("/home/user/secret report.txt"))});
            data->setText(QStringLiteral("/home/user/secret report.txt"));
        } else {
            data->setText(QStringLiteral("words"));
        }
        QGuiApplication::clipboard()->setMimeData(data, QClipboard::Selection);
        QTRY_VERIFY(QGuiApplication::clipboard()->mimeData(QClipboard::Selection)->hasText());
        field->setCursorPosition(3);
        QTest::mouseClick(field, Qt::MiddleButton, {}, field->rect().center());

        QStringList shown;
        for (const ToastBanner *banner : toasts.visibleBanners())
            shown << banner->title();
        if (files) {
            QCOMPARE(field->text(), QStringLiteral("ab "));
            QCOMPARE(shown, QStringList{QStringLiteral("Files Cannot Go Here")});
        } else {
            QVERIFY2(field->text().contains(QStringLiteral("words")), qPrintable(field->text()));
            QCOMPARE(shown, QStringList{});
        }
    }
};

TSY_TEST_MAIN(TestSelectionPaste)
#include "tst_selectionpaste.moc"
