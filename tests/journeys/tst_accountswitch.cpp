// Account A's session is refused (401) while a note of A is open in its own
// window with an edit typed in a sheet; the user signs in as account B
// through the storage window's sign-in. The sign-in asks about the open edit
// as the sign-out does: Cancel keeps the edit, its window and A's notes;
// "Sign Out" goes on, and A's note windows close with their sheets, so that
// nothing typed for A is written into B's store or sent to B's account.

#include "JourneyApp.h"
#include "JourneySteps.h"
#include "account/AccountSwitchQuestion.h"
#include "account/OnBoarding.h"
#include "app/RootViews.h"
#include "app/WindowManager.h"
#include "app/Windows.h"
#include "browser/NoteListView.h"
#include "editor/NoteEditSheet.h"
#include "editor/PrivateCommentSheet.h"

#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

using namespace tsy;
using namespace tsy::journey;

namespace
{

enum class Sheet { privateComment, newChild, noteEdit };

QMessageBox *switchQuestion()
{
    for (QWidget *widget : QApplication::allWidgets())
        if (widget->objectName() == QLatin1String(accountSwitchAlertName) && widget->isVisible())
            return qobject_cast<QMessageBox *>(widget);
    return nullptr;
}

QAbstractButton *buttonNamed(QMessageBox *box, const QString &name)
{
    return box->findChild<QAbstractButton *>(name);
}

} // namespace

class TestAccountSwitch : public QObject
{
    Q_OBJECT

    JourneyService m_service;

  private Q_SLOTS:
    void initTestCase() { QVERIFY(m_service.start()); }

    void signInAsAnotherAccountAsksAboutOpenEdits_data()
    {
        QTest::addColumn<Sheet>("sheet");
        QTest::addColumn<bool>("goOn");
        QTest::newRow("private comment, Cancel") << Sheet::privateComment << false;
        QTest::newRow("private comment, Sign Out") << Sheet::privateComment << true;
        QTest::newRow("new child note, Sign Out") << Sheet::newChild << true;
        QTest::newRow("note editor, Sign Out") << Sheet::noteEdit << true;
    }
    void signInAsAnotherAccountAsksAboutOpenEdits()
    {
        QFETCH(Sheet, sheet);
        QFETCH(bool, goOn);
        static int run = 0;
        ++run;
        clearStore();
        m_service.signInApp();
        const QString noteOfA = m_service.userId + QStringLiteral("_switchA%1").arg(run);
        QVERIFY(m_service.service.model().putNote(m_service.userId,
                                                  synctest::noteRecord(noteOfA, QStringLiteral("Note of A"))));
        const QString emailB = QStringLiteral("switch-b%1@example.com").arg(run);
        const QString userB = m_service.service.model().createAccount(emailB, QStringLiteral("b-secret")).userId;
        const QString noteOfB = userB + QStringLiteral("_switchB%1").arg(run);
        QVERIFY(m_service.service.model().putNote(userB, synctest::noteRecord(noteOfB, QStringLiteral("Note of B"))));

        JourneyApp app(m_service);
        QVERIFY(app.settle());
        QTRY_VERIFY(noteTitled(QStringLiteral("Note of A")));
        app.app().windows().openMainWindow(NoteViewer{noteOfA});
        QPointer<MainGroupWindow> noteWindow = app.app().windows().mainWindowFor(NoteViewer{noteOfA});
        QVERIFY(noteWindow);
        QVERIFY(QTest::qWaitForWindowActive(noteWindow));
        QTRY_COMPARE(noteWindow->windowTitle(), QStringLiteral("Note of A"));

        // The edit typed in a sheet of the note's window.
        QWidget *keys = QApplication::focusWidget() ? QApplication::focusWidget() : noteWindow.data();
        QPointer<QDialog> dialog;
        QTextEdit *field = nullptr;
        if (sheet == Sheet::privateComment) {
            QTest::keyClick(keys, Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);
            PrivateCommentSheet *comment = waitForVisible<PrivateCommentSheet>(noteWindow);
            QVERIFY(comment);
            dialog = comment;
            field = comment->editor();
        } else {
            QTest::keyClick(keys, sheet == Sheet::newChild ? Qt::Key_N : Qt::Key_E,
                            sheet == Sheet::newChild ? Qt::ControlModifier | Qt::ShiftModifier : Qt::ControlModifier);
            NoteEditSheet *edit = openedEditSheet(noteWindow);
            QVERIFY(edit);
            dialog = edit;
            field = edit->textEditor();
        }
        QTRY_VERIFY(QApplication::activeWindow() == dialog);
        field->setFocus();
        QTest::keyClicks(field, QStringLiteral("Half a thought"));
        const QString typed = field->toPlainText();

        // A's session is refused; the storage window asks for a sign-in.
        m_service.service.scriptGateway(testservice::GatewayAnswer::refuse(401));
        m_service.service.closeGateway(m_service.userId);
        OnBoardingSheet *signIn = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(signIn = app.signInSheet(), 10000);

        // The user signs in as B there.
        auto *onBoarding = signIn->findChild<OnBoarding *>();
        QVERIFY(onBoarding);
        app.storageWindow()->activateWindow();
        accounttest::click(onBoarding->emailButton());
        QVERIFY(enterEmailAndPassword(onBoarding, emailB, QStringLiteral("b-secret")));
        QTRY_VERIFY_WITH_TIMEOUT(switchQuestion(), 15000);
        QMessageBox *question = switchQuestion();
        QCOMPARE(question->text(), QStringLiteral("You have an unsaved edit!"));
        QCOMPARE(question->informativeText(),
                 QStringLiteral("Sign out without saving it? The open edit will be lost."));
        shootBoth(question, QStringLiteral("account-switch-open-edit"));

        if (!goOn) {
            accounttest::click(buttonNamed(question, QStringLiteral("cancelButton")));
            QTRY_VERIFY(!switchQuestion());
            QTest::qWait(500); // the sign-in ends as cancelled
            QVERIFY(StorageUser().appToken().isEmpty());
            QCOMPARE(StorageUser().uid(), m_service.userId);
            QVERIFY(noteWindow);
            QVERIFY(dialog && dialog->isVisible());
            QCOMPARE(field->toPlainText(), typed);
            QVERIFY(noteTitled(QStringLiteral("Note of A")));
            QVERIFY(drainWorkQueues());
            return;
        }
        accounttest::click(buttonNamed(question, QStringLiteral("confirmButton")));
        QTRY_VERIFY_WITH_TIMEOUT(!app.signInSheet(), 15000);
        QCOMPARE(StorageUser().uid(), userB);

        // A's note window went with its sheet; B's notes show.
        QTRY_VERIFY(noteWindow.isNull() || !noteWindow->isVisible());
        QTRY_VERIFY(dialog.isNull() || !dialog->isVisible());
        QVERIFY(!app.app().windows().mainWindowFor(NoteViewer{noteOfA}));
        QTRY_VERIFY(titlesIn(listNamed(app.storageWindow(), QStringLiteral("storageList")))
                        .contains(QStringLiteral("Note of B")));
        QVERIFY(drainWorkQueues());
        // Nothing of A's edit in B's store or B's account.
        for (const Notes &note : allRows<Notes>()) {
            QVERIFY2(note.postId.startsWith(userB), qPrintable(note.postId));
            QVERIFY(!note.title.contains(typed) && !note.comment.contains(typed) &&
                    !note.privateComment.contains(typed));
        }
        const QList<QJsonObject> ofB = m_service.service.model().notes(userB);
        QCOMPARE(ofB.size(), 1);
    }
};

TSY_TEST_MAIN(TestAccountSwitch)
#include "tst_accountswitch.moc"
