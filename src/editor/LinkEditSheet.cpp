/*
 * A window-modal dialog that edits one link: two EditedText models, the address and the comment,
 * are bound to their fields, each with its own undo history, which the dialog's Undo and Redo keys
 * reach through the focused field. Done runs checkLink on both texts; an unaccepted verdict either
 * closes the dialog like Cancel or shows an alert and keeps it open, and an accepted one builds a
 * new list from a copy of the given links (the edited link changed in place, or a new link added
 * and the list sorted newest first), hands it to `onSave` and accepts. With a global view model
 * the dialog also counts as an open edit while its texts differ from what it opened with.
 */
#include "LinkEditSheet.h"

#include "EditedText.h"
#include "app/NoFilesHere.h"
#include "app/GlobalViewModels.h"
#include "app/ScreenView.h"
#include "app/SharedViews.h"
#include "app/Shortcuts.h"
#include "app/Theme.h"
#include "platform/widgets/ToastOverlay.h"
#include "store/AppInfo.h"
#include "store/StorageUser.h"
#include "validators/LinkValidation.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>
#include <algorithm>

namespace tsy
{

LinkEditSheet::LinkEditSheet(const QList<LinkLite> &links, const QString &postId, const QString &linkEditId,
                             SaveLinks onSave, ViewModelGlobal *vmGlobal, QWidget *parent)
    : QDialog(parent), m_links(links), m_postId(postId), m_linkEditId(linkEditId), m_onSave(std::move(onSave))
{
    setWindowModality(Qt::WindowModal);
    setWindowTitle(QStringLiteral("Links"));
    setAccessibleName(QStringLiteral("Link editor"));
    setMinimumSize(400, 400);
    if (vmGlobal)
        new PopoverVisibleGuard(vmGlobal, this);

    QString url;
    QString comment;
    // When linkEditId is empty or names no link in the list, the fields start empty and Done adds
    // a new link instead of changing one.
    const auto edited = std::find_if(m_links.cbegin(), m_links.cend(),
                                     [&](const LinkLite &link) { return link.linkId == m_linkEditId; });
    if (!m_linkEditId.isEmpty() && edited != m_links.cend()) {
        url = edited->linkUrl;
        comment = edited->title;
    }
    m_url = new EditedText(url, -1, this);
    m_comment = new EditedText(comment, -1, this);
    // A sign-out would lose a typed link: it reaches the store only through
    // the sheet that opened this one.
    if (vmGlobal)
        vmGlobal->addOpenEdit(this, [sheet = QPointer<LinkEditSheet>(this), url, comment] {
            return sheet && sheet->isVisible() && (sheet->m_url->text() != url || sheet->m_comment->text() != comment);
        });

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 8, 16, 0);
    column->setSpacing(0);
    column->addSpacing(8);
    auto *header = new QHBoxLayout;
    header->setSpacing(0);
    auto *title = new QLabel(QStringLiteral("Links"), content);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    header->addWidget(title);
    header->addStretch(1);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), content);
    m_cancel->setToolTip(QStringLiteral("ESC"));
    // Tab reaches the buttons but a click leaves the focus in the field, and with autoDefault off
    // Return in a field presses no button.
    m_cancel->setFocusPolicy(Qt::TabFocus);
    m_cancel->setAutoDefault(false);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    header->addWidget(m_cancel);
    header->addSpacing(16);
    m_done = new QPushButton(QStringLiteral("Done"), content);
    m_done->setFocusPolicy(Qt::TabFocus);
    m_done->setAutoDefault(false);
    // Done answers the same key as saving a note, and its tooltip shows that key.
    m_done->setShortcut(shortcutKeys(Shortcut::saveNote));
    m_done->setToolTip(shortcutText(shortcutKeys(Shortcut::saveNote)));
    connect(m_done, &QPushButton::clicked, this, &LinkEditSheet::saveLink);
    header->addWidget(m_done);
    column->addLayout(header);
    column->addSpacing(16);

    auto *urlField = new PlaceholderTextEdit(QStringLiteral("Link"), fontSize13Field(),
                                                         QStringLiteral("txtColorMain"), false, content);
    urlField->setFixedHeight(50);
    m_urlEditor = urlField->editor();
    m_urlEditor->setAccessibleName(QStringLiteral("Link"));
    // The address is one line: Return moves on instead of breaking the line.
    m_urlEditor->setReturnMovesFocus(true);
    auto *commentField = new PlaceholderTextEdit(QStringLiteral("Comment"), fontSize13Field(),
                                                             QStringLiteral("txtColorMain"), false, content);
    m_commentEditor = commentField->editor();
    m_commentEditor->setAccessibleName(QStringLiteral("Comment"));
    // Each field is bound to its own model, so undo in one never touches the other.
    bindTextEditor(m_urlEditor, m_url);
    bindTextEditor(m_commentEditor, m_comment);
    routeUndoKeysToForm(m_urlEditor);
    routeUndoKeysToForm(m_commentEditor);
    column->addWidget(urlField);
    column->addSpacing(16);
    column->addWidget(commentField, 1);
    column->addSpacing(8);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new ScreenFrame(QStringLiteral("SheetLinkEdit"), content, this));
    m_toasts = new ToastOverlay(this);
    // Both fields turn away files and pictures with a toast on this dialog.
    refuseFilesIn(m_urlEditor, m_toasts);
    refuseFilesIn(m_commentEditor, m_toasts);

    // These actions send Undo and Redo to the model of the focused field, through focusedText.
    auto *undoKey = new QAction(QStringLiteral("Undo"), this);
    undoKey->setShortcut(shortcutKeys(Shortcut::undo));
    addAction(undoKey);
    connect(undoKey, &QAction::triggered, this, &LinkEditSheet::undo);
    auto *redoKey = new QAction(QStringLiteral("Redo"), this);
    redoKey->setShortcut(shortcutKeys(Shortcut::redo));
    addAction(redoKey);
    connect(redoKey, &QAction::triggered, this, &LinkEditSheet::redo);
    m_urlEditor->setFocus();
}

// Null when neither field has the focus, for example a button, so Undo and Redo then do nothing.
EditedText *LinkEditSheet::focusedText() const
{
    QWidget *focus = QApplication::focusWidget();
    if (focus == m_urlEditor)
        return m_url;
    if (focus == m_commentEditor)
        return m_comment;
    return nullptr;
}

void LinkEditSheet::undo()
{
    if (EditedText *text = focusedText())
        text->undo();
}

void LinkEditSheet::redo()
{
    if (EditedText *text = focusedText())
        text->redo();
}

void LinkEditSheet::showAlert(const QString &title, const QString &message)
{
    // The title is both the window title and the main text, the message the detail; open() returns
    // at once and the box deletes itself when closed.
    auto *box = new QMessageBox(QMessageBox::Warning, title, title, QMessageBox::NoButton, this);
    box->setObjectName(QStringLiteral("linkAlert"));
    box->setInformativeText(message);
    box->addButton(QStringLiteral("Close"), QMessageBox::RejectRole);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

void LinkEditSheet::saveLink()
{
    using Verdict = LinkCheck::Verdict;
    // checkLink may rewrite the address, and its count is what the length alerts report.
    const LinkCheck check = checkLink(m_url->text(), m_comment->text());
    if (check.url != m_url->text())
        m_url->setDirect(check.url); // shows at once, whatever the checks decide
    switch (check.verdict) {
    // Nothing entered closes the dialog like Cancel, without calling onSave.
    case Verdict::nothingEntered:
        reject();
        return;
    case Verdict::wrongFormat:
        showAlert(QStringLiteral("Wrong Link Format"), QString());
        return;
    case Verdict::linkTooLong:
        showAlert(QStringLiteral("Link Is Too Long"),
                  QStringLiteral("Max link length is %1 characters (now is %2)").arg(linkUrlLimit).arg(check.count));
        return;
    case Verdict::commentTooLong:
        showAlert(
            QStringLiteral("Comment Is Too Long"),
            QStringLiteral("Max comment length is %1 characters (now is %2)").arg(linkCommentLimit).arg(check.count));
        return;
    case Verdict::accepted:
        break;
    }
    // A copy is changed, so m_links stays as given and nothing reaches the caller unless the save
    // goes through.
    QList<LinkLite> links = m_links;
    const auto edited =
        std::find_if(links.begin(), links.end(), [&](const LinkLite &link) { return link.linkId == m_linkEditId; });
    if (!m_linkEditId.isEmpty() && edited != links.end()) {
        edited->linkUrl = check.url;
        edited->title = m_comment->text();
    } else {
        // A new link's id is the user's uid, "_" and 10 random characters, and its tsCreated is
        // now.
        links.append(LinkLite{StorageUser().uid() + QLatin1Char('_') + randomString(10), check.url, m_postId,
                              m_comment->text(), nowMs()});
        // Newest first, ties in their old order: links created at 100 and 50 plus a new one at 200
        // become [200, 100, 50]; an edited link keeps its place since only an added link resorts
        // the list.
        std::stable_sort(links.begin(), links.end(),
                         [](const LinkLite &a, const LinkLite &b) { return a.tsCreated > b.tsCreated; });
    }
    // The list is handed over before the dialog accepts, so the caller has it by the time finished
    // is emitted.
    if (m_onSave)
        m_onSave(links);
    accept();
}

QDialog *openLinkEditSheet(const QList<LinkLite> &links, const QString &postId, const QString &linkEditId,
                           LinkEditSheet::SaveLinks onSave, ViewModelGlobal *vmGlobal, QWidget *parent)
{
    auto *sheet = new LinkEditSheet(links, postId, linkEditId, std::move(onSave), vmGlobal, parent);
    // open() shows the dialog window-modal and returns at once; with WA_DeleteOnClose it deletes
    // itself once closed.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
    return sheet;
}

} // namespace tsy
