/*
 * Installs a blocking question for account switches. A worker calls the installed function, which
 * queues showQuestion onto the application's thread and waits on a future. The shared Answer links
 * the two sides. It fulfils the promise once, either from the box's finished signal or from its
 * destructor, so the worker is not left waiting when the box or the queued call goes away.
 */
#include "AccountSwitchQuestion.h"

#include "AccountExit.h"
#include "api/SignOutServices.h"
#include "app/GlobalViewModels.h"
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
        // Later answers are ignored, so the destructor's false never overrides a real answer and
        // set_value never runs twice, which would throw.
        if (given)
            return;
        given = true;
        promise.set_value(value);
    }
    ~Answer() { give(false); }
};

void showQuestion(const std::shared_ptr<Answer> &answer, bool dropsUnsynced, const QPointer<ViewModelGlobal> &global)
{
    // Counted now, as the sign-out counts them when it asks.
    const bool openEdits = global && global->unsavedOpenEdits() > 0;
    // Nothing would be lost, so the switch goes on without showing anything.
    if (!dropsUnsynced && !openEdits) {
        answer->give(true);
        return;
    }
    QWidget *over = QApplication::activeModalWidget();
    if (!over)
        over = QApplication::activeWindow();
    auto *box = new QMessageBox(over);
    box->setObjectName(QString::fromLatin1(accountSwitchAlertName));
    const LossQuestion question = lossQuestion(dropsUnsynced, openEdits);
    box->setWindowTitle(question.title);
    box->setText(question.title);
    box->setInformativeText(question.message);
    box->setIcon(QMessageBox::Warning);
    // Window-modal over the active modal widget or window; with neither, application-modal.
    box->setWindowModality(over ? Qt::WindowModal : Qt::ApplicationModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton *confirm = box->addButton(QStringLiteral("Sign Out"), QMessageBox::DestructiveRole);
    confirm->setObjectName(QStringLiteral("confirmButton"));
    QPushButton *cancel = box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    // Cancel is both the default and the escape button, so Return and Escape both decline the
    // sign-out.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    QObject::connect(box, &QMessageBox::finished, box,
                     [box, confirm, answer] { answer->give(box->clickedButton() == confirm); });
    box->open();
}

} // namespace

void installAccountSwitchQuestion(ViewModelGlobal *global)
{
    setAccountSwitchQuestion([global = QPointer<ViewModelGlobal>(global)](bool dropsUnsynced) {
        auto answer = std::make_shared<Answer>();
        std::future<bool> result = answer->promise.get_future();
        QCoreApplication *app = QCoreApplication::instance();
        // Without an application no box can show, so the switch is cancelled at once.
        if (!app)
            return false;
        QMetaObject::invokeMethod(
            app, [answer, dropsUnsynced, global] { showQuestion(answer, dropsUnsynced, global); },
            Qt::QueuedConnection);
        answer.reset(); // the call holds it now; a call never run drops it (Cancel)
        // Blocks the calling thread until the answer comes, so this must not run on the
        // application's thread, whose queued call it waits for.
        const bool goOn = result.get();
        qCDebug(lcMain, "switching accounts: %s", goOn ? "going on" : "cancelled");
        return goOn;
    });
}

} // namespace tsy
