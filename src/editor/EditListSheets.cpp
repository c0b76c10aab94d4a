/*
 * A window-modal dialog that lists either the edit model's non-image attachments or its links, one
 * row each, with Remove buttons and, for links, Edit buttons. The rows are built from the model by
 * rebuild(), which runs once here and again whenever the model's files or links change. A Remove
 * button changes the model's list, and that change comes back as a rebuild. Edit only emits
 * editLinkRequested with the link's id; the presenter handles the editing.
 */
#include "EditListSheets.h"

#include "EditorRecords.h"
#include "ViewModelNoteEdit.h"
#include "app/GlobalViewModels.h"
#include "app/RemoveConfirmation.h"
#include "app/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tsy
{

EditListSheet::EditListSheet(Kind kind, ViewModelNoteEdit *model, ViewModelGlobal *vmGlobal, QWidget *parent)
    : QDialog(parent), m_kind(kind), m_model(model)
{
    // Window-modal blocks only the window that owns the dialog, not the whole application.
    setWindowModality(Qt::WindowModal);
    const QString title = kind == Kind::files ? QStringLiteral("Files") : QStringLiteral("Links");
    setWindowTitle(title);
    setAccessibleName(title);
    setMinimumSize(420, 320);
    // The guard is parented to the dialog, so Qt deletes it with the dialog.
    if (vmGlobal)
        new PopoverVisibleGuard(vmGlobal, this);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    auto *header = new QHBoxLayout;
    auto *label = new QLabel(title, this);
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    header->addWidget(label);
    header->addStretch(1);
    auto *close = new QPushButton(QStringLiteral("Close"), this);
    // Push buttons in a QDialog default to auto-default; switching that off keeps Return from
    // pressing Close.
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    header->addWidget(close);
    column->addLayout(header);

    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // The content widget has no parent here; setWidget() below gives the scroll area ownership of
    // it.
    auto *content = new QWidget;
    m_rows = new QVBoxLayout(content);
    m_rows->setContentsMargins(0, 8, 0, 0);
    scroll->setWidget(content);
    column->addWidget(scroll, 1);

    // Both signals are connected whatever the kind; rebuild() reads only the list that m_kind
    // names, so a change to the other list just redraws the same rows.
    connect(model, &ViewModelNoteEdit::editFilesChanged, this, &EditListSheet::rebuild);
    connect(model, &ViewModelNoteEdit::editLinksChanged, this, &EditListSheet::rebuild);
    rebuild();
}

void EditListSheet::rebuild()
{
    // Every item is taken out, including the trailing stretch, which has no widget and is freed by
    // delete item. Widgets are hidden at once but deleted later, because a rebuild may run while
    // one of these rows' buttons is still handling its click.
    while (QLayoutItem *item = m_rows->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    // Returns the row's layout so the caller can append its buttons after the label.
    const auto addRow = [this](const QString &text, const QString &detail) {
        auto *row = new QWidget;
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 4, 0, 4);
        auto *label = new QLabel(row);
        // Plain text, so a file name or link title that looks like markup is shown literally.
        label->setTextFormat(Qt::PlainText);
        label->setText(detail.isEmpty() ? text : text + QStringLiteral("\n") + detail);
        layout->addWidget(label, 1);
        m_rows->addWidget(row);
        return layout;
    };
    if (m_kind == Kind::files) {
        for (const FileUiTemp &file : m_model->editFiles()) {
            // Image attachments are left out; only the other files are listed here.
            if (isImageAttachment(file))
                continue;
            QHBoxLayout *row = addRow(
                file.fileName, QLocale().formattedDataSize(file.fileSize, 1, QLocale::DataSizeTraditionalFormat));
            auto *remove = new QPushButton(QStringLiteral("Remove"));
            remove->setAccessibleName(QStringLiteral("Remove ") + file.fileName);
            remove->setAutoDefault(false);
            // The lambda holds its own copy of the file record, so it still works after the
            // model's list has been replaced.
            connect(remove, &QPushButton::clicked, this, [this, file] { confirmRemoveFile(file); });
            row->addWidget(remove);
        }
    } else {
        for (const LinkLite &link : m_model->editLinks()) {
            // A link with no title shows its URL alone; a titled link shows the title with the URL
            // on the line below.
            QHBoxLayout *row = addRow(link.title.isEmpty() ? link.linkUrl : link.title,
                                      link.title.isEmpty() ? QString() : link.linkUrl);
            auto *edit = new QPushButton(QStringLiteral("Edit"));
            edit->setAccessibleName(QStringLiteral("Edit ") + link.linkUrl);
            edit->setAutoDefault(false);
            const QString linkId = link.linkId;
            connect(edit, &QPushButton::clicked, this, [this, linkId] { Q_EMIT editLinkRequested(linkId); });
            row->addWidget(edit);
            auto *remove = new QPushButton(QStringLiteral("Remove"));
            remove->setAccessibleName(QStringLiteral("Remove ") + link.linkUrl);
            remove->setAutoDefault(false);
            // Removes every link with this id from a copy and stores the whole list back, which
            // triggers editLinksChanged and so a rebuild.
            connect(remove, &QPushButton::clicked, this, [this, linkId] {
                QList<LinkLite> links = m_model->editLinks();
                links.removeIf([&](const LinkLite &l) { return l.linkId == linkId; });
                m_model->setEditLinks(links);
            });
            row->addWidget(remove);
        }
    }
    // The stretch pushes the rows to the top of the scroll area.
    m_rows->addStretch(1);
}

void EditListSheet::confirmRemoveFile(const FileUiTemp &file)
{
    // The removal callback captures only the file's id, and it is the only thing that calls the
    // model's removeEditFile.
    openRemoveConfirmation(this, QStringLiteral("confirmRemove"), QStringLiteral("Confirm Remove"), file.fileName,
                           [this, fileId = file.fileId] { m_model->removeEditFile(fileId); });
}

} // namespace tsy
