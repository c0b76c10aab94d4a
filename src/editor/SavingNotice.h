#pragma once

#include <QLabel>
#include <QList>
#include <QPointer>

class QTextEdit;

namespace tsy
{

// What a sheet that closes once its save is written shows while the store
// has not taken it yet (the write waits for the store's write lock): its text
// fields turn read-only and "Saving…" says why, also to a screen reader, so
// that nothing is typed into a sheet about to close. Hidden otherwise.
class SavingNotice : public QLabel
{
    Q_OBJECT
  public:
    explicit SavingNotice(QWidget *parent);

    // A field that turns read-only while saving.
    void addField(QTextEdit *field) { m_fields << field; }

    bool isSaving() const { return m_saving; }
    // Saving: the fields take no input and the notice shows; otherwise they
    // are editable again, with their text and cursor as they were.
    void setSaving(bool saving);

  private:
    QList<QPointer<QTextEdit>> m_fields;
    bool m_saving = false;
};

} // namespace tsy
