#pragma once

#include "app/WindowEnv.h"
#include "store/Entities.h"

#include <QAbstractButton>
#include <QDialog>

class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace tsy
{

class ViewModelParentSearch;

// One choice of the move-to picker: "Storage", or a note (its title in bold
// and its text, one line each), with an arrow at the end.
class PickerRow : public QAbstractButton
{
    Q_OBJECT
  public:
    PickerRow(const QString &title, const QString &text, bool isStorage, QWidget *parent = nullptr);
    QString title() const { return m_title; }
    QString text() const { return m_text; }
    bool isStorage() const { return m_isStorage; }
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent *event) override;
    // Return and Enter choose the focused row (as Space does); Up and Down
    // move between the rows.
    void keyPressEvent(QKeyEvent *event) override;

  private:
    QString m_title;
    QString m_text;
    bool m_isStorage;
};

// The sheet "Move To ...": where a note goes, onto the storage (a
// first-level note without a parent) or under one of the user's notes found
// by typing. Choosing moves the note, requests a sync and closes the sheet;
// a move under a note is confirmed by the window's toast. "Close" or Escape
// change nothing. Keys: Return on a row chooses it; Return in the field
// chooses the first match of a typed search (with nothing typed it goes to
// the first row, as Down does); Tab goes from the field through the rows to
// "Close".
class SelectParentNoteSheet : public QDialog
{
    Q_OBJECT
  public:
    SelectParentNoteSheet(const QString &postId, const QString &parentId, qint16 isOnWorkroomFirstLevel,
                          const WindowEnv &env, QWidget *parent = nullptr);

    ViewModelParentSearch *search() const { return m_search; }
    QLineEdit *searchField() const { return m_field; }
    QToolButton *clearButton() const { return m_clear; }
    // The rows shown, the "Storage" row first when it shows.
    QList<PickerRow *> rows() const;
    // Whether "Storage" is offered: nothing typed, and the note is not
    // already a first-level note without a parent.
    bool storageRowShown() const;

    void chooseStorage();
    void chooseNote(const Notes &note);

  protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    void rebuildRows();
    void orderTabs();

    QString m_postId;
    QString m_parentId;
    qint16 m_isOnWorkroomFirstLevel;
    WindowEnv m_env;
    ViewModelParentSearch *m_search;
    QLineEdit *m_field;
    QToolButton *m_clear;
    QPushButton *m_close;
    QWidget *m_rowsHost;
    QVBoxLayout *m_rowsLayout;
    bool m_focusScheduled = false;
};

} // namespace tsy
