// What a screen reader can learn of a password as it is typed, as the
// desktop's accessibility bus carries it: every event the program sends and
// every read a reader may make of the field. Runs on a virtual display with
// an accessibility bus of its own (see CMakeLists.txt).

#include "AccountTestSupport.h"
#include "AtspiListener.h"
#include "SignInTestSupport.h"
#include "TestEnv.h"
#include "UserInput.h"
#include "account/OnBoarding.h"
#include "account/SheetEmailAuth.h"
#include "account/SheetEmailAuthModel.h"
#include "account/SheetPassChange.h"

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QtTest>
#include <memory>

using namespace tsy;
using tsy::test::AtspiListener;
using tsy::test::BusEvent;
using tsy::test::service;

namespace
{

constexpr uint atspiRolePasswordText = 40;
// No character of it is in a field's name or in a mask character.
const QString typed = QStringLiteral("Qz7#Xk9$");

// The characters of the password found in `heard`.
QString passwordIn(const QString &heard)
{
    QString found;
    for (const QChar c : heard)
        if (typed.contains(c))
            found += c;
    return found;
}

QString freshEmail()
{
    static int counter = 0;
    return QStringLiteral("reader%1.%2@example.com").arg(++counter).arg(QCoreApplication::applicationPid());
}

// The window has the keys, as the window manager gives them.
bool activate(QWidget *window)
{
    window->activateWindow();
    return QTest::qWaitFor([window] { return window->isActiveWindow(); }, 10000);
}

enum class Field { signInPassword, signUpPassword, currentPassword, newPassword };

// One password field on screen, in the sheet and step that show it.
struct PasswordField {
    test::SignedOutApp app;
    QPointer<SheetEmailAuth> emailSheet;
    std::unique_ptr<SheetPassChange> passSheet;
    QLineEdit *field = nullptr;
    // The field the keys are in before Tab takes them to `field`.
    QLineEdit *before = nullptr;

    bool open(Field which)
    {
        if (which == Field::currentPassword || which == Field::newPassword) {
            passSheet = std::make_unique<SheetPassChange>(nullptr, nullptr);
            passSheet->show();
            if (!activate(passSheet.get()))
                return false;
            auto *current = passSheet->findChild<QLineEdit *>(QStringLiteral("passCurrent"));
            auto *changed = passSheet->findChild<QLineEdit *>(QStringLiteral("passNew"));
            field = which == Field::currentPassword ? current : changed;
            before = which == Field::newPassword ? current : nullptr;
            return QTest::qWaitFor([current] { return current->hasFocus(); });
        }
        if (!app.open())
            return false;
        test::tap(app.screen->emailButton());
        emailSheet = app.screen->emailSheet();
        if (!emailSheet || !QTest::qWaitFor([this] { return emailSheet->isVisible(); }))
            return false;
        if (!activate(emailSheet))
            return false;
        const QString email = freshEmail();
        if (which == Field::signInPassword)
            service().model().createAccount(email, QStringLiteral("secret-pass1"));
        // (the address step is not what is heard here)
        emailSheet->emailField()->setText(email);
        emailSheet->model()->setEmail(email);
        test::tap(emailSheet->continueButton());
        const auto step = which == Field::signInPassword ? SheetEmailAuthModel::DisplayMode::signin
                                                         : SheetEmailAuthModel::DisplayMode::signup;
        if (!QTest::qWaitFor([&] { return emailSheet->model()->displayMode() == step; }, 10000))
            return false;
        field = which == Field::signInPassword ? emailSheet->passwordField() : emailSheet->newPasswordField();
        before = which == Field::signUpPassword ? emailSheet->codeField() : nullptr;
        return QTest::qWaitFor([this] { return QApplication::focusWidget() != nullptr; });
    }
};

void fieldsTable()
{
    QTest::addColumn<Field>("which");
    QTest::addColumn<QString>("name");
    QTest::newRow("sign-in") << Field::signInPassword << QStringLiteral("Password");
    QTest::newRow("sign-up") << Field::signUpPassword << QStringLiteral("New password");
    QTest::newRow("current") << Field::currentPassword << QStringLiteral("enter current password");
    QTest::newRow("new") << Field::newPassword << QStringLiteral("enter new password (6-20 characters)");
}

} // namespace

class TestReaderPasswords : public QObject
{
    Q_OBJECT

    test::Browser *browser = nullptr;
    AtspiListener m_listener;

    QList<BusEvent> eventsOf(QWidget *widget) const
    {
        QList<BusEvent> found;
        const QString path = AtspiListener::pathOf(widget);
        for (const BusEvent &event : m_listener.events)
            if (event.path == path)
                found << event;
        return found;
    }

  private Q_SLOTS:
    void initTestCase()
    {
        QCoreApplication::setApplicationName(QStringLiteral("tst_readerpasswords"));
        browser = new test::Browser;
        test::startApplicationServices(*browser);
        QTRY_VERIFY2(QAccessible::isActive(), "no accessibility bus: run this test through ctest");
        const QString failure = m_listener.start();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QVERIFY(m_listener.waitForTheProgram());

        // The listener hears what is typed into a field that shows it.
        QLineEdit shown;
        shown.show();
        QVERIFY(QTest::qWaitForWindowExposed(&shown));
        m_listener.events.clear();
        QTest::keyClicks(&shown, QStringLiteral("Xk"));
        const auto heardK = [&] {
            for (const BusEvent &event : eventsOf(&shown))
                if (event.kind == QStringLiteral("object:text-changed:insert") && event.text == QStringLiteral("k"))
                    return true;
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(heardK(), 10000);
    }
    void cleanupTestCase() { delete browser; }
    void init() { m_listener.events.clear(); }

    // Typed, corrected, selected, typed over and filled by the program: the
    // reader hears a mask character for each character, never the
    // character, and reads only mask characters, from a field it knows as
    // a password field by its label.
    void noCharacterOfAPasswordIsHeard_data() { fieldsTable(); }
    void noCharacterOfAPasswordIsHeard()
    {
        QFETCH(Field, which);
        QFETCH(QString, name);
        PasswordField f;
        QVERIFY(f.open(which));
        QLineEdit *field = f.field;
        field->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(field->hasFocus());
        m_listener.events.clear();

        QTest::keyClicks(field, typed);
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClick(field, Qt::Key_Left);
        QTest::keyClick(field, Qt::Key_Home, Qt::ShiftModifier);
        QTest::keyClick(field, Qt::Key_Delete);
        QTest::keyClicks(field, typed.left(3));
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(field, Qt::Key_End, Qt::ShiftModifier);
        field->setText(typed);
        field->setText(typed.right(4));
        field->selectAll();
        QCOMPARE(field->text(), typed.right(4));

        const QString path = AtspiListener::pathOf(field);
        // Every insertion is heard (a mask character for each character).
        QTRY_VERIFY_WITH_TIMEOUT(m_listener.of(QStringLiteral("object:text-changed:insert")).size() >= typed.size() + 5,
                                 10000);
        QString heard;
        int inserted = 0;
        for (const BusEvent &event : m_listener.events) {
            heard += event.text;
            if (event.path == path && event.kind == QStringLiteral("object:text-changed:insert"))
                inserted += event.detail2;
        }
        QCOMPARE(inserted, typed.size() + 3 + typed.size() + 4);
        QVERIFY2(passwordIn(heard).isEmpty(), qPrintable(QStringLiteral("heard: ") + passwordIn(heard)));

        const QString text = QStringLiteral("org.a11y.atspi.Text");
        QStringList read;
        read << m_listener.ask(path, text, QStringLiteral("GetText"), {0, int(field->text().size())})
                    .value(0)
                    .toString();
        const QVariantList selection = m_listener.ask(path, text, QStringLiteral("GetSelection"), {0});
        QCOMPARE(selection.value(1).toInt() - selection.value(0).toInt(), 4);
        read << m_listener.ask(path, text, QStringLiteral("GetText"), {selection.value(0), selection.value(1)})
                    .value(0)
                    .toString();
        for (int offset = 0; offset < 4; ++offset)
            for (uint boundary : {0u, 1u, 3u, 5u})
                read << m_listener.ask(path, text, QStringLiteral("GetTextAtOffset"), {offset, boundary})
                            .value(0)
                            .toString();
        read << m_listener.nameOf(path)
             << m_listener
                    .ask(path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                         {QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("Description")})
                    .value(0)
                    .toString();
        QVERIFY2(passwordIn(read.join(u'|')).isEmpty(), qPrintable(read.join(u'|')));
        QCOMPARE(m_listener.nameOf(path), name);
        QCOMPARE(m_listener.roleOf(path), atspiRolePasswordText);
    }

    // Tab into a password field: the last a reader hears of the field is
    // that it has the focus, after Qt's caret and selection events, so the
    // reader names it.
    void aFieldEnteredByTabIsNamedLast_data()
    {
        QTest::addColumn<Field>("which");
        QTest::addColumn<QString>("name");
        QTest::newRow("sign-up, from the code") << Field::signUpPassword << QStringLiteral("New password");
        QTest::newRow("change, from the current password")
            << Field::newPassword << QStringLiteral("enter new password (6-20 characters)");
    }
    void aFieldEnteredByTabIsNamedLast()
    {
        QFETCH(Field, which);
        QFETCH(QString, name);
        PasswordField f;
        QVERIFY(f.open(which));
        f.field->setText(QStringLiteral("ab")); // (Tab selects it)
        f.before->setFocus(Qt::OtherFocusReason);
        QTest::keyClicks(f.before, QStringLiteral("12"));
        QTRY_VERIFY(f.before->hasFocus());
        QTest::qWait(0);
        m_listener.events.clear();
        QTest::keyClick(f.before, Qt::Key_Tab);
        QTRY_VERIFY2(f.field->hasFocus(),
                     qPrintable(QApplication::focusWidget() ? QApplication::focusWidget()->objectName()
                                                            : QStringLiteral("none")));
        const QString path = AtspiListener::pathOf(f.field);
        const auto lastOfTheField = [&] {
            QString last;
            for (const BusEvent &event : eventsOf(f.field))
                if (event.kind == QStringLiteral("focus:") || event.kind.startsWith(QStringLiteral("object:text-")) ||
                    event.kind == QStringLiteral("object:state-changed:focused"))
                    last = event.kind;
            return last;
        };
        // Qt's own events first, then the announcement; the focus a reader
        // heard last is the field's.
        const auto caretHeard = [&] {
            for (const BusEvent &event : eventsOf(f.field))
                if (event.kind == QStringLiteral("object:text-caret-moved") ||
                    event.kind == QStringLiteral("object:text-selection-changed"))
                    return true;
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(caretHeard(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(lastOfTheField(), QStringLiteral("focus:"), 10000);
        QCOMPARE(m_listener.of(QStringLiteral("focus:")).last().path, path);
        QCOMPARE(m_listener.nameOf(path), name);
    }
};

TSY_TEST_MAIN(TestReaderPasswords)
#include "tst_readerpasswords.moc"
