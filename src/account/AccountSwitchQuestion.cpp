#include "AccountSwitchQuestion.h"

#include "api/SignOutServices.h"
#include "platform/Log.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QWidget>
#include <future>
#include <memory>

namespace tsy
{

namespace
{

// The answer reaches the waiting worker once; a box that goes without an
// answer (its window closed, the program ending) counts as Cancel.
struct Answer {
    std::promise<bool> promise;
    bool given = false;
    void give(bool value)
    {
        if (given)
            return;
        given = true;
        promise.set_value(value);
    }
    ~Answer() { give(false); }
};

void showQuestion(const std::shared_ptr<Answer> &answer)
{
    QWidget *over = QApplication::activeModalWidget();
    if (!over)
        over = QApplication::activeWindow();
    auto *box = new QMessageBox(over);
    box->setObjectName(QString::fromLatin1(accountSwitchAlertName));
    const QString title = QStringLiteral("You have ansynced local notes!");
    box->setWindowTitle(title);
    box->setText(title);
    box->setInformativeText(QStringLiteral("Sign out without sync?"));
    box->setIcon(QMessageBox::Warning);
    box->setWindowModality(over ? Qt::WindowModal : Qt::ApplicationModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton *confirm = box->addButton(QStringLiteral("Sign Out"), QMessageBox::DestructiveRole);
    confirm->setObjectName(QStringLiteral("confirmButton"));
    QPushButton *cancel = box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    QObject::connect(box, &QMessageBox::finished, box,
                     [box, confirm, answer] { answer->give(box->clickedButton() == confirm); });
    box->open();
}

} // namespace

void installAccountSwitchQuestion()
{
    static const bool installed = [] {
        setAccountSwitchQuestion([] {
            auto answer = std::make_shared<Answer>();
            std::future<bool> result = answer->promise.get_future();
            QCoreApplication *app = QCoreApplication::instance();
            if (!app)
                return false;
            QMetaObject::invokeMethod(
                app, [answer] { showQuestion(answer); }, Qt::QueuedConnection);
            answer.reset(); // the box holds it now; a call never run drops it (Cancel)
            const bool goOn = result.get();
            qCDebug(lcMain, "switching accounts with unsynced local notes: %s", goOn ? "confirmed" : "cancelled");
            return goOn;
        });
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace tsy
