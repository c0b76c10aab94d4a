#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class QMessageBox;
class QWidget;

namespace tsy
{

// The line that names one text of a note holding more user-perceived
// characters than its editor takes (a note from the service may): "The title
// has more than 250 characters; ...".
QString overLimitLine(const QString &fieldName, qsizetype limit);

// Asks, window-modal over `parent`, before an editor opens such a note: the
// editor could only keep the first part of each text, and a save would store
// that shortened text. "Cancel" (the default, also Escape) leaves the note as
// it is; "Edit Shortened" calls onAgree. The question deletes itself.
QMessageBox *askToEditShortened(const QStringList &overLimitLines, std::function<void()> onAgree, QWidget *parent);

} // namespace tsy
