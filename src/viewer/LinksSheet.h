#pragma once

#include "store/Entities.h"
#include "store/Records.h"

#include <QAbstractButton>
#include <QDialog>
#include <QMessageBox>
#include <QPointer>

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace tsy
{

// The link block of a links sheet row: favicon, title (or the URL when it
// has none, up to five lines) over the host without "www.", and a chevron.
// A click opens the link in the browser; a link that is not http(s) is
// shown but cannot be opened.
class LinkRowButton : public QAbstractButton
{
    Q_OBJECT
  public:
    LinkRowButton(const LinkLite &link, bool editable, QWidget *parent = nullptr);
    const LinkLite &link() const { return m_link; }
    QString titleText() const;
    QString hostText() const;

  protected:
    void paintEvent(QPaintEvent *event) override;

  private:
    LinkLite m_link;
    bool m_editable;
    QLabel *m_title;
    QLabel *m_host;
};

// The host line of a link: its URL's host with every "www." removed.
QString linkHostText(const QString &linkUrl);

// The links of one note. Given stored links it is read-only (each row opens
// its link); given none it edits the note editor's list: "Add Link" and the
// pencil ask the editor's link editor to open (linkEditRequested, "" for a
// new link), the trash removes a link after "Confirm Remove"
// (editLinksChanged). "Close" and Escape close it.
class LinksSheet : public QDialog
{
    Q_OBJECT
  public:
    explicit LinksSheet(const QList<Links> &links, QWidget *parent = nullptr);

    bool isEditable() const { return m_editable; }
    // Editable mode: the editor's list as it is now (new links at the front).
    void setEditLinks(const QList<tsy::LinkLite> &links);
    const QList<LinkLite> &rows() const { return m_rows; }

    QList<LinkRowButton *> rowButtons() const;
    QPushButton *addLinkButton() const { return m_addLink; } // editable mode only
    QPushButton *closeButton() const { return m_close; }
    QPushButton *trashButton(const QString &linkId) const;
    QPushButton *pencilButton(const QString &linkId) const;
    QMessageBox *confirmation() const { return m_confirmation; }
    QString cdRemoveLinkId() const { return m_cdRemoveLinkId; }

    void addLink();
    void editLink(const QString &linkId);
    void askRemoveLink(const QString &linkId);
    void removeLinkConfirmed();

  Q_SIGNALS:
    void linkEditRequested(const QString &linkEditId);
    void editLinksChanged(const QList<LinkLite> &links);

  private:
    void rebuildRows();

    bool m_editable;
    QList<LinkLite> m_rows;
    QString m_firstLinkId;
    QPushButton *m_addLink = nullptr;
    QPushButton *m_close;
    QScrollArea *m_scroll;
    QWidget *m_list;
    QVBoxLayout *m_rowsLayout;
    QString m_cdRemoveLinkId;
    QPointer<QMessageBox> m_confirmation;
};

} // namespace tsy
