#pragma once

#include "ServiceSupport.h"

namespace tsy
{

// Credential changes of a signed-in e-mail account. Each reads the token
// afresh (none stored: unauthorized, nothing sent), answers 401 with
// unauthorized (no report), 200 with success whatever the body says, and
// maps the service's error codes of any other status. Blocking.
PackedResult authEmailChangePasswordSynchronously(const QString &passOld, const QString &passNew);
// Asks the service to send a verification code to the new address.
PackedResult authEmailChangeEmailSynchronously(const QString &email);
// Makes the new address the account's, with the code sent to it.
PackedResult authEmailSetEmailSynchronously(const QString &email, const QString &code);

// The same on the user-initiated pool; the completion runs there.
void authEmailChangePassword(const QString &passOld, const QString &passNew, PackedCompletion completion);
void authEmailChangeEmail(const QString &email, PackedCompletion completion);
void authEmailSetEmail(const QString &email, const QString &code, PackedCompletion completion);

// The same for a screen: the completion runs on the thread of `context` and
// is dropped once `context` is gone (see completeOn()).
void authEmailChangePassword(const QString &passOld, const QString &passNew, QObject *context,
                             PackedCompletion completion);
void authEmailChangeEmail(const QString &email, QObject *context, PackedCompletion completion);
void authEmailSetEmail(const QString &email, const QString &code, QObject *context, PackedCompletion completion);

} // namespace tsy
