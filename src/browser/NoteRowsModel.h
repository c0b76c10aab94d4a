#pragma once

#include "NoteListModel.h"

#include <QAbstractListModel>
#include <QList>

namespace tsy
{

class LiveListModel;

// The rows of a note list made of live lists of notes one after another
// (the storage: pinned notes, then the others), with an optional help footer
// after them while any note is listed. It speaks the roles of NoteListModel
// and passes every insert, removal, move and change of its parts on as its
// own, so the view is never reset for a few changed rows. The first and last
// row of each part get 16 points of padding, the others 8; a part's first
// row gets 8 when a part above it has rows (the storage list's rule).
class NoteRowsModel : public QAbstractListModel
{
    Q_OBJECT
  public:
    // `parts` are LiveListModels over Notes; they become children of this model.
    NoteRowsModel(QList<LiveListModel *> parts, bool withFooter, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;

    const QList<LiveListModel *> &parts() const { return m_parts; }
    // Loads every row of every part.
    void fetchAll();
    int rowOf(const QString &key) const;
    QStringList noteIds() const;
    QString keyAt(int row) const;
    int noteCount() const;

  Q_SIGNALS:
    // After any change of the rows.
    void rowsChanged();

  private:
    int offsetOf(int part) const;
    bool footerShown() const { return m_footerShown; }
    void connectPart(int part);
    void afterChange();
    // The part and its row of a row of this model; part -1 for the footer.
    std::pair<int, int> locate(int row) const;

    QList<LiveListModel *> m_parts;
    bool m_withFooter;
    bool m_footerShown = false;
};

} // namespace tsy
