/*
 * One row of the appearance picker: a button whose name label and check mark are child labels that
 * draw themselves, while its own paintEvent is empty. refresh shows the check mark only when the
 * stored preferred scheme equals this row's item; the owner calls it after the setting changes.
 */
#include "PickerItemMode.h"

#include "SettingsTexts.h"
#include "app/Appearance.h"
#include "app/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace tsy
{

PickerItemMode::PickerItemMode(qint64 preferredColorSchemeItem, QWidget *parent)
    : QAbstractButton(parent), m_item(preferredColorSchemeItem), m_name(new QLabel(colorSchemeName(m_item), this)),
      m_check(new QLabel(this))
{
    setObjectName(QStringLiteral("pickerItemMode%1").arg(m_item));
    setText(colorSchemeName(m_item));
    setAccessibleName(colorSchemeName(m_item));
    setCheckable(false);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(36);
    m_name->setFont(fontSize12Option());
    followNamedColor(m_name, QPalette::WindowText, QStringLiteral("txtColorMain"));
    // The labels let mouse events through, so clicks land on the button.
    m_name->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_check->setFixedSize(24, 24);
    m_check->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Drawn again in the colours of a scheme the user switches to.
    const auto paintCheck = [check = m_check] {
        check->setPixmap(symbolIcon(QStringLiteral("checkmark.circle.fill"), QStringLiteral("icColorMain")).pixmap(20));
    };
    paintCheck();
    connect(&themeNotifier(), &ThemeNotifier::schemeChanged, m_check, paintCheck);
    m_check->setAlignment(Qt::AlignCenter);
    QSizePolicy keepRoom = m_check->sizePolicy();
    // The hidden check mark keeps its space, so the name does not shift when the mark appears or
    // disappears.
    keepRoom.setRetainSizeWhenHidden(true);
    m_check->setSizePolicy(keepRoom);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 0, 12, 0);
    row->addWidget(m_name);
    row->addStretch(1);
    row->addSpacing(8);
    row->addWidget(m_check);
    refresh();
}

bool PickerItemMode::isCurrent() const
{
    return preferredColorSchemeSetting() == m_item;
}

void PickerItemMode::refresh()
{
    m_check->setVisible(isCurrent());
}

QSize PickerItemMode::sizeHint() const
{
    // The layout's hint, grown to at least 100x36.
    return layout()->sizeHint().expandedTo(QSize(100, 36));
}

void PickerItemMode::paintEvent(QPaintEvent *)
{
    // Its labels draw it; the application's focus ring shows its focus.
}

} // namespace tsy
