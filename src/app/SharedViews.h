#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QLabel>
#include "ExactTextEdit.h"

#include <QTextEdit>
#include <QWidget>

class QVBoxLayout;

namespace tsy
{

class AsyncImageView;

// A settings-section button: its content on a background of bgColorPlaceholder
// at opacity 0.2 (0.3 while pressed), clipped to a rounded rectangle of radius 4.
// Put the label in contentLayout(), or give a text.
class SectionButton : public QAbstractButton
{
    Q_OBJECT
  public:
    explicit SectionButton(QWidget *parent = nullptr);
    explicit SectionButton(const QString &text, QWidget *parent = nullptr);
    QVBoxLayout *contentLayout() const { return m_layout; }
    // The opacity of the background in the current state.
    qreal backgroundOpacity() const { return isDown() ? 0.3 : 0.2; }
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent *event) override;

  private:
    QVBoxLayout *m_layout;
};

// A text editor under a bold caption (the placeholder), which stays whatever
// the editor holds; no caption for an empty placeholder. Line spacing 2,
// transparent background.
class TextEditorWithPlaceholder : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
  public:
    // The text is drawn in the theme's colour named textColorName, in the
    // current scheme (and again when it changes).
    TextEditorWithPlaceholder(const QString &placeholder, const QFont &textEditorFont, const QString &textColorName,
                              QWidget *parent = nullptr);
    QString text() const;
    void setText(const QString &text);
    ExactTextEdit *editor() const { return m_editor; }
    QLabel *caption() const { return m_caption; } // nullptr without a placeholder

  Q_SIGNALS:
    // A change the user made.
    void textChanged(const QString &text);

  private:
    QLabel *m_caption = nullptr;
    ExactTextEdit *m_editor;
};

// A text editor with its placeholder inside, drawn in txtColorMain at half
// opacity while the text is empty; bold text when isBold. Both editors keep
// the text exactly (ExactTextEdit); Tab moves the focus.
class PlaceholderTextEdit : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
  public:
    // The text is drawn in the theme's colour named textColorName, in the
    // current scheme (and again when it changes).
    PlaceholderTextEdit(const QString &placeholder, const QFont &textEditorFont,
                                    const QString &textColorName, bool isBold, QWidget *parent = nullptr);
    QString text() const;
    void setText(const QString &text);
    ExactTextEdit *editor() const { return m_editor; }
    bool isPlaceholderShown() const;

  Q_SIGNALS:
    // A change the user made.
    void textChanged(const QString &text);

  private:
    void applyColors();
    ExactTextEdit *m_editor;
    QString m_textColorName;
};

// The favicon of a link's site, 16 x 16: loaded from the favicon service
// ("<faviconServiceUrl>/s2/favicons?sz=64&domain=<domain>") through the shared
// image cache; the "link" symbol in iconColor until it has loaded.
class FaviconView : public QWidget
{
    Q_OBJECT
  public:
    FaviconView(const QString &linkUrl, const QColor &iconColor, QWidget *parent = nullptr);
    QUrl requestUrl() const;
    AsyncImageView *imageView() const { return m_image; }

    // The request for a link: the setting "faviconServiceUrl" (default
    // "https://www.google.com") as base, the domain percent-encoded.
    static QUrl faviconUrl(const QString &linkUrl);

  private:
    AsyncImageView *m_image;
};
inline const QString keyFaviconServiceUrl = QStringLiteral("faviconServiceUrl");

// One key of a shortcut hint: its text in 12 px on a grey key cap, 20 x 20,
// drawn at half opacity.
class TextLikeKeyboardKey : public QWidget
{
    Q_OBJECT
  public:
    explicit TextLikeKeyboardKey(const QString &key, QWidget *parent = nullptr);
    QString key() const { return m_key; }
    QSize sizeHint() const override { return {20, 20}; }

  protected:
    void paintEvent(QPaintEvent *event) override;

  private:
    QString m_key;
};

// A section header: the title in upper case, txtColorLight, the subheadline
// size, 16 px above and 8 below.
class HeaderTitle : public QLabel
{
    Q_OBJECT
  public:
    explicit HeaderTitle(const QString &title, QWidget *parent = nullptr);
};

} // namespace tsy
