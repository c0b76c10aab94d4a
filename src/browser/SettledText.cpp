/*
 * Debounces typed text: each set() restarts a single-shot timer, so only the text set last before
 * a pause reaches its timeout.
 */
#include "SettledText.h"

namespace tsy
{

SettledText::SettledText(int pauseMs, QObject *parent) : QObject(parent)
{
    m_pause.setSingleShot(true);
    m_pause.setInterval(pauseMs);
    connect(&m_pause, &QTimer::timeout, this, [this] {
        // m_told starts empty, so the first timeout always tells.
        if (!m_told || *m_told != m_text) {
            m_told = m_text;
            Q_EMIT settled(m_text);
        }
        Q_EMIT paused();
    });
}

void SettledText::set(const QString &text)
{
    m_text = text;
    m_pause.start();
}

} // namespace tsy
