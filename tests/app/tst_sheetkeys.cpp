// Ctrl+Q typed in any sheet does what Quit does from its window (a click
// behind a sheet: x11/tst_clickbehindsheet.cpp).

#include "TestApplication.h"
#include "TestEnv.h"
#include "app/GlobalViewModels.h"
#include "app/TsyApp.h"
#include "app/WindowManager.h"
#include "app/Windows.h"
#include "store/StorageUser.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest>

using namespace tsy;

namespace
{

// A window-modal sheet with one field, over `window`, counted as an open
// edit holding typed text while its field holds any, as the edit sheets are.
QDialog *openSheet(QWidget *window, ViewModelGlobal &global)
{
    auto *sheet = new QDialog(window);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    auto *field = new QLineEdit(sheet);
    field->setObjectName(QStringLiteral("sheetField"));
    (new QVBoxLayout(sheet))->addWidget(field);
    global.addOpenEdit(sheet, [field = QPointer<QLineEdit>(field)] { return field && !field->text().isEmpty(); });
    sheet->show();
    return sheet;
}

QLineEdit *fieldOf(QWidget *sheet)
{
    return sheet->findChild<QLineEdit *>(QStringLiteral("sheetField"));
}

QMessageBox *exitQuestion()
{
    for (QWidget *top : QApplication::topLevelWidgets())
        if (top->objectName() == QStringLiteral("exitWithoutSave") && top->isVisible())
            return qobject_cast<QMessageBox *>(top);
    return nullptr;
}

} // namespace

class TestSheetKeys : public QObject
{
    Q_OBJECT

    std::unique_ptr<TsyApp> m_app;

    MainGroupWindow *start()
    {
        m_app = std::make_unique<TsyApp>(TsyApp::Options{});
        m_app->start();
        MainGroupWindow *window = m_app->windows().mainWindows().first();
        return QTest::qWaitForWindowActive(window) ? window : nullptr;
    }

  private Q_SLOTS:
    void initTestCase()
    {
        test::nameTestApplication("tst_sheetkeys");
        qputenv("TSY_SERVICE_URL", "https://127.0.0.1:9"); // nothing listens there
        StorageUser().setAppToken(QStringLiteral("token-for-tests"));
    }
    void cleanup()
    {
        if (QMessageBox *question = exitQuestion())
            question->close();
        m_app.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Ctrl+Q in a sheet, or in a sheet over a sheet: with text typed into
    // an edit it asks first (and quits only on "Exit"), else it quits.
    void ctrlQInASheetDoesWhatQuitDoes_data()
    {
        QTest::addColumn<bool>("typed");
        QTest::addColumn<bool>("sheetOverSheet");
        QTest::newRow("nothing typed") << false << false;
        QTest::newRow("text typed") << true << false;
        QTest::newRow("a sheet over it, text typed") << true << true;
    }
    void ctrlQInASheetDoesWhatQuitDoes()
    {
        QFETCH(bool, typed);
        QFETCH(bool, sheetOverSheet);
        MainGroupWindow *window = start();
        QVERIFY(window);
        QSignalSpy quit(m_app.get(), &TsyApp::quitRequested);
        QDialog *sheet = openSheet(window, m_app->vmGlobal());
        QVERIFY(QTest::qWaitForWindowActive(sheet));
        QTRY_COMPARE(QApplication::focusWidget(), fieldOf(sheet));
        if (typed)
            QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Half a thought"));
        QWidget *keysIn = sheet;
        if (sheetOverSheet) {
            keysIn = openSheet(sheet, m_app->vmGlobal());
            QVERIFY(QTest::qWaitForWindowActive(keysIn));
            QTRY_COMPARE(QApplication::focusWidget(), fieldOf(keysIn));
        }

        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Q, Qt::ControlModifier);
        if (!typed) {
            QTRY_COMPARE(quit.size(), 1);
            return;
        }
        QTRY_VERIFY(exitQuestion());
        QCOMPARE(quit.size(), 0);
        QCOMPARE(fieldOf(sheet)->text(), QStringLiteral("Half a thought"));
        // Asked again, the one question comes forward.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Q, Qt::ControlModifier);
        QCOMPARE(quit.size(), 0);
        const QList<QAbstractButton *> buttons = exitQuestion()->buttons();
        for (QAbstractButton *button : buttons)
            if (button->text() == QStringLiteral("Exit"))
                button->click();
        QTRY_COMPARE(quit.size(), 1);
    }
};

TSY_TEST_MAIN(TestSheetKeys)
#include "tst_sheetkeys.moc"
