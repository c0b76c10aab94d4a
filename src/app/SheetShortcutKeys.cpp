#include "SheetShortcutKeys.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <utility>
#include <xcb/xcb.h>

namespace tsy
{
namespace
{

using namespace std::chrono_literals;

// How long held keys wait for the sheet to get the focus.
constexpr auto longestHold = 2s;
// The pad byte of the copies this filter sends itself: the server passes it
// on unchanged, so a copy is known when it comes back.
constexpr uint8_t copyMark = 0x5b;
constexpr uint8_t sentEventBit = 0x80;
constexpr uint16_t chordModifierMask = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;

// A shortcut as the server reports its key press: the modifier bits and the
// key's symbols (a letter in either case, or a digit).
struct Chord {
    uint16_t modifiers = 0;
    QList<xcb_keysym_t> keysyms;
};

std::optional<Chord> chordOf(const QKeySequence &shortcut)
{
    if (shortcut.count() != 1)
        return std::nullopt;
    const QKeyCombination combination = shortcut[0];
    const int key = combination.key();
    Chord chord;
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        chord.keysyms = {xcb_keysym_t(key), xcb_keysym_t(key - Qt::Key_A + 'a')};
    else if (key >= Qt::Key_0 && key <= Qt::Key_9)
        chord.keysyms = {xcb_keysym_t(key)};
    else
        return std::nullopt;
    const Qt::KeyboardModifiers modifiers = combination.keyboardModifiers();
    if (modifiers & Qt::ShiftModifier)
        chord.modifiers |= XCB_MOD_MASK_SHIFT;
    if (modifiers & Qt::ControlModifier)
        chord.modifiers |= XCB_MOD_MASK_CONTROL;
    if (modifiers & Qt::AltModifier)
        chord.modifiers |= XCB_MOD_MASK_1;
    if (modifiers & Qt::MetaModifier)
        chord.modifiers |= XCB_MOD_MASK_4;
    return chord;
}

QWindow *windowOfId(xcb_window_t id)
{
    const QWindowList windows = QGuiApplication::allWindows();
    for (QWindow *window : windows)
        if (window->handle() && window->winId() == id)
            return window;
    return nullptr;
}

// The window-modal sheet (or application-modal window) in front of `window`.
QWindow *sheetOver(QWindow *window)
{
    QWindow *modal = QGuiApplication::modalWindow();
    if (!modal || modal == window || !modal->isVisible())
        return nullptr;
    if (modal->modality() == Qt::ApplicationModal)
        return modal;
    for (QWindow *below = modal->transientParent(); below; below = below->transientParent())
        if (below == window)
            return modal;
    return nullptr;
}

class SheetShortcutKeys : public QObject, public QAbstractNativeEventFilter
{
  public:
    SheetShortcutKeys(xcb_connection_t *connection, QList<Chord> chords, QObject *owner)
        : QObject(owner), m_connection(connection), m_chords(std::move(chords))
    {
        m_bound.setSingleShot(true);
        connect(&m_bound, &QTimer::timeout, this, &SheetShortcutKeys::boundReached);
    }

    // Holds the keys sent to `window` as after a shortcut typed there.
    void hold(xcb_window_t window)
    {
        if (m_phase == Phase::idle)
            arm(window);
    }

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        auto *event = static_cast<xcb_generic_event_t *>(message);
        const uint8_t type = event->response_type & ~sentEventBit;
        if (type == XCB_FOCUS_IN) {
            focusIn(*reinterpret_cast<const xcb_focus_in_event_t *>(event));
            return false;
        }
        if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE)
            return false;
        const auto &key = *reinterpret_cast<const xcb_key_press_event_t *>(event);
        if ((event->response_type & sentEventBit) && key.pad0 == copyMark) {
            copyArrived();
            return false;
        }
        switch (m_phase) {
        case Phase::idle:
            if (type == XCB_KEY_PRESS && isChord(key))
                arm(key.event);
            return false;
        case Phase::awaitingSheet:
        case Phase::awaitingFocus:
            if (key.event != m_parent)
                return false;
            m_held.append(key);
            return true;
        case Phase::passingOn:
            // Until the copies are back, later keys follow them.
            if (key.event != m_parent && key.event != m_target)
                return false;
            if (!windowOfId(m_target)) {
                settle();
                return false;
            }
            send(key);
            xcb_flush(m_connection);
            return true;
        }
        return false;
    }

  private:
    enum class Phase {
        idle,
        awaitingSheet, // the shortcut's press is on its way to its window
        awaitingFocus, // its sheet is open, the server still sends keys to the window
        passingOn,     // copies of the held keys are on their way back
    };

    bool isChord(const xcb_key_press_event_t &key) const
    {
        const uint16_t modifiers = key.state & chordModifierMask;
        bool modifiersMatch = false;
        for (const Chord &chord : m_chords)
            modifiersMatch = modifiersMatch || chord.modifiers == modifiers;
        if (!modifiersMatch)
            return false;
        xcb_get_keyboard_mapping_reply_t *mapping = xcb_get_keyboard_mapping_reply(
            m_connection, xcb_get_keyboard_mapping(m_connection, key.detail, 1), nullptr);
        if (!mapping)
            return false;
        const xcb_keysym_t *keysyms = xcb_get_keyboard_mapping_keysyms(mapping);
        const int count = xcb_get_keyboard_mapping_keysyms_length(mapping);
        bool found = false;
        for (const Chord &chord : m_chords)
            for (int i = 0; i < count && !found; ++i)
                found = chord.modifiers == modifiers && chord.keysyms.contains(keysyms[i]);
        std::free(mapping);
        return found;
    }

    void arm(xcb_window_t window)
    {
        m_parent = window;
        m_sheet = XCB_NONE;
        m_phase = Phase::awaitingSheet;
        m_bound.start(longestHold);
        // The press reaches its window once the server's events read with it
        // are handled; the shortcut has opened its sheet, if any, by then.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (m_phase == Phase::awaitingSheet)
                    findSheet();
            },
            Qt::QueuedConnection);
    }

    void findSheet()
    {
        QWindow *parent = windowOfId(m_parent);
        QWindow *sheet = parent ? sheetOver(parent) : nullptr;
        if (!sheet) {
            passOn(m_parent);
            return;
        }
        m_sheet = sheet->winId();
        m_phase = Phase::awaitingFocus;
    }

    void focusIn(const xcb_focus_in_event_t &focus)
    {
        if (focus.detail == XCB_NOTIFY_DETAIL_POINTER)
            return;
        // A sheet shown that fast got the focus before the check came.
        if (m_phase == Phase::awaitingSheet)
            findSheet();
        // The keys before this event were sent to the window; Qt sends
        // those after it to the sheet.
        if (m_phase == Phase::awaitingFocus && focus.event == m_sheet)
            passOn(m_sheet);
    }

    void boundReached()
    {
        if (m_phase == Phase::awaitingSheet)
            findSheet();
        if (m_phase == Phase::awaitingFocus) {
            // The focus may have moved already, its event not read yet.
            if (xcb_get_input_focus_reply_t *focus =
                    xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr)) {
                const bool onSheet = focus->focus == m_sheet;
                std::free(focus);
                if (onSheet) {
                    m_bound.start(longestHold);
                    return;
                }
            }
            // As without the hold: the keys go to their window.
            passOn(m_parent);
        } else if (m_phase == Phase::passingOn) {
            // Copies lost on the way (their window closed) hold nothing up.
            settle();
        }
    }

    void passOn(xcb_window_t target)
    {
        m_target = target;
        m_phase = Phase::passingOn;
        const QList<xcb_key_press_event_t> held = std::exchange(m_held, {});
        if (windowOfId(target))
            for (const xcb_key_press_event_t &key : held)
                send(key);
        xcb_flush(m_connection);
        if (m_inFlight == 0)
            settle();
        else
            m_bound.start(longestHold);
    }

    // Sends a copy of the key to the target: it comes back behind the events
    // the server has sent meanwhile, with its own modifiers, which Qt reads
    // from the copy.
    void send(xcb_key_press_event_t key)
    {
        key.response_type &= ~sentEventBit;
        key.event = m_target;
        key.child = XCB_NONE;
        key.pad0 = copyMark;
        xcb_send_event(m_connection, false, m_target, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&key));
        ++m_inFlight;
    }

    void copyArrived()
    {
        if (m_inFlight > 0 && --m_inFlight == 0 && m_phase == Phase::passingOn)
            settle();
    }

    void settle()
    {
        m_phase = Phase::idle;
        m_inFlight = 0;
        m_held.clear();
        m_parent = m_sheet = m_target = XCB_NONE;
        m_bound.stop();
    }

    xcb_connection_t *m_connection;
    const QList<Chord> m_chords;
    Phase m_phase = Phase::idle;
    xcb_window_t m_parent = XCB_NONE; // the window the shortcut was typed in
    xcb_window_t m_sheet = XCB_NONE;  // the sheet it opened
    xcb_window_t m_target = XCB_NONE; // where the copies go
    QList<xcb_key_press_event_t> m_held;
    int m_inFlight = 0;
    QTimer m_bound;
};

// The filter installed, if any.
QPointer<SheetShortcutKeys> installed;

} // namespace

void installSheetShortcutKeys(const QList<QKeySequence> &shortcuts, QObject *owner)
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection())
        return;
    QList<Chord> chords;
    for (const QKeySequence &shortcut : shortcuts)
        if (const std::optional<Chord> chord = chordOf(shortcut))
            chords.append(*chord);
    if (chords.isEmpty())
        return;
    installed = new SheetShortcutKeys(x11->connection(), chords, owner);
    QCoreApplication::instance()->installNativeEventFilter(installed);
}

void holdKeysForSheetOver(QWidget *window)
{
    if (installed && window && window->windowHandle())
        installed->hold(window->winId());
}

} // namespace tsy
