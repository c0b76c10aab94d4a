#include "ColourEmojiField.h"

#include "ColourEmoji.h"

#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QLineEdit>

namespace tsy
{

namespace
{

// Lives as the field's child; formats the field's emoji after every change
// of its text and after every input method event that ends a composition.
class EmojiFormatsOfField : public QObject
{
  public:
    explicit EmojiFormatsOfField(QLineEdit *field) : QObject(field), m_field(field)
    {
        field->installEventFilter(this);
        connect(field, &QLineEdit::textChanged, this, [this] { format(); });
        format();
    }

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_field && event->type() == QEvent::InputMethod && !m_sending) {
            // The field shows an input method's formats in place of its own,
            // so they are set again once the input method is done; an event
            // sent while it composes would end its preedit.
            m_composing = !static_cast<QInputMethodEvent *>(event)->preeditString().isEmpty();
            if (!m_composing) {
                m_formatted = true; // the event may have cleared them
                QMetaObject::invokeMethod(
                    this, [this] { format(); }, Qt::QueuedConnection);
            }
        }
        return false;
    }

  private:
    void format()
    {
        if (m_composing)
            return;
        // The field places an event's formats from its cursor on.
        const int cursor = m_field->cursorPosition();
        const QTextFormat emoji = colourEmojiFormat();
        QList<QInputMethodEvent::Attribute> attributes;
        for (const TextSpan &span : colourEmojiSpans(m_field->text()))
            attributes.append({QInputMethodEvent::TextFormat, int(span.start) - cursor, int(span.length), emoji});
        // Plain text that never had formats needs none.
        if (attributes.isEmpty() && !m_formatted)
            return;
        QInputMethodEvent event(QString(), attributes);
        m_sending = true;
        QCoreApplication::sendEvent(m_field, &event);
        m_sending = false;
        m_formatted = !attributes.isEmpty();
    }

    QLineEdit *m_field;
    bool m_composing = false;
    bool m_sending = false;
    bool m_formatted = false;
};

} // namespace

void drawEmojiInColour(QLineEdit *field)
{
    new EmojiFormatsOfField(field);
}

} // namespace tsy
