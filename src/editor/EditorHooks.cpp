/*
 * Fills the screen hooks with the editor's sheet openers; the link hook is a lambda that takes
 * vmGlobal from the WindowEnv and passes it to openLinkEditSheet.
 */
#include "EditorHooks.h"

#include "LinkEditSheet.h"
#include "NoteEditSheet.h"
#include "PrivateCommentSheet.h"

namespace tsy
{

void registerEditorHooks(ScreenHooks &hooks)
{
    hooks.noteEditSheet = &openNoteEditSheet;
    hooks.privateCommentSheet = &openPrivateCommentSheet;
    hooks.linkEditSheet = [](const QList<LinkLite> &links, const QString &postId, const QString &linkEditId,
                             std::function<void(const QList<LinkLite> &)> onSave, const WindowEnv &env,
                             QWidget *parent) {
        return openLinkEditSheet(links, postId, linkEditId, std::move(onSave), env.vmGlobal, parent);
    };
}

} // namespace tsy
