#pragma once

#include "app/WindowEnv.h"
#include "store/Entities.h"

#include <QDialog>

class QLineEdit;
class QModelIndex;
class QPushButton;
class QToolButton;

namespace tsy
{

class ParentPickerView;
class ViewModelParentSearch;

// The sheet "Move To ...": where a note goes, onto the storage (a
// first-level note without a parent) or under one of the user's notes found
// by typing, listed as they are scrolled to (ViewModelParentSearch). Choosing
// moves the note, requests a sync and closes the sheet; a move under a note
// is confirmed by the window's toast. "Close" or Escape change nothing. Keys:
// Return on a row chooses it; Return in the field chooses the first match of
// a typed search (with nothing typed it goes to the first row, as Down does);
// Tab goes from the field through the rows to "Close".
class SelectParentNoteSheet : public QDialog
{
    Q_OBJECT
  public:
    SelectParentNoteSheet(const QString &postId, const QString &parentId, qint16 isOnWorkroomFirstLevel,
                          const WindowEnv &env, QWidget *parent = nullptr);

    ViewModelParentSearch *search() const { return m_search; }
    QLineEdit *searchField() const { return m_field; }
    QToolButton *clearButton() const { return m_clear; }
    // The rows, the "Storage" row first when it shows.
    ParentPickerView *list() const { return m_list; }
    // Whether "Storage" is offered: nothing typed, and the note is not
    // already a first-level note without a parent.
    bool storageRowShown() const;

    void chooseStorage();
    void chooseNote(const QString &parentId);

  protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    void choose(const QModelIndex &row);
    // Chooses the first match once Return waits for it and it has come.
    void chooseFirstIfAnswered();

    QString m_postId;
    QString m_parentId;
    qint16 m_isOnWorkroomFirstLevel;
    WindowEnv m_env;
    ViewModelParentSearch *m_search;
    QLineEdit *m_field;
    QToolButton *m_clear;
    QPushButton *m_close;
    ParentPickerView *m_list;
    bool m_focusGiven = false;
    // Return was pressed on a typed text whose answer had not come yet.
    bool m_chooseWhenAnswered = false;
};

} // namespace tsy
