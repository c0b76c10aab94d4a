#pragma once

#include <QHash>
#include <QString>
#include <optional>
#include <type_traits>

namespace tsy
{

// A hash by QString that never rehashes all its keys at once: once its table
// is full, a table twice as large takes the keys that come, and each insert
// after that moves a few of the full table's keys over, until it is empty.
// A list read to its end grows by a thousand rows a turn: a QHash of its
// rows rehashed whole at 16,384, 32,768 and 65,536 of them, tens of
// milliseconds each in one turn. A lookup looks in both tables while keys
// move; a pointer to a value holds until the next insert or removal.
template <class V> class SteppedHash
{
  public:
    qsizetype size() const { return m_now.size() + m_before.size(); }
    bool isEmpty() const { return size() == 0; }
    bool contains(const QString &key) const { return find(key) != nullptr; }
    const V *find(const QString &key) const { return lookUp(*this, key); }
    V *find(const QString &key) { return lookUp(*this, key); }
    V value(const QString &key) const
    {
        const V *found = find(key);
        return found ? *found : V();
    }
    // Adds `key`, or gives it `value` when it is there.
    void insert(const QString &key, V value)
    {
        if (V *found = find(key)) {
            *found = std::move(value);
            return;
        }
        if (m_now.size() >= steppedFrom && m_now.size() >= m_now.capacity())
            grow();
        m_now.insert(key, std::move(value));
        moveSome();
    }
    bool remove(const QString &key)
    {
        if (m_now.remove(key))
            return true;
        if (m_before.isEmpty() || !m_before.remove(key))
            return false;
        m_next.reset(); // (the keys after it may have shifted behind it)
        return true;
    }
    // Drops the keys `gone(key, value)` answers true for.
    template <class Gone> void removeIf(const Gone &gone)
    {
        m_now.removeIf([&gone](const auto &it) { return gone(it.key(), it.value()); });
        if (m_before.removeIf([&gone](const auto &it) { return gone(it.key(), it.value()); }) > 0)
            m_next.reset();
    }
    // Calls `each(key, value)` for every key, in no order.
    template <class Each> void forEach(const Each &each) const
    {
        for (const QHash<QString, V> *table : {&m_now, &m_before})
            for (auto it = table->cbegin(); it != table->cend(); ++it)
                each(it.key(), it.value());
    }
    void clear()
    {
        m_now.clear();
        m_before.clear();
        m_next.reset();
    }
    // Room for `count` keys at once (an empty hash that will take them all).
    void reserve(qsizetype count)
    {
        if (isEmpty())
            m_now.reserve(count);
    }

  private:
    // Below this many keys a QHash grows as it does: a rehash of so few is cheap.
    static constexpr qsizetype steppedFrom = 2048;
    // Keys moved over by each insert: twice as many as come, so the full
    // table is empty before the larger one fills.
    static constexpr int movedPerInsert = 2;

    // The value of `key` in either table, or null.
    template <class Self> static auto lookUp(Self &self, const QString &key)
    {
        using Value = std::conditional_t<std::is_const_v<Self>, const V, V>;
        if (const auto found = self.m_now.find(key); found != self.m_now.end())
            return static_cast<Value *>(&found.value());
        if (self.m_before.isEmpty())
            return static_cast<Value *>(nullptr);
        const auto found = self.m_before.find(key);
        return found == self.m_before.end() ? nullptr : static_cast<Value *>(&found.value());
    }
    void grow()
    {
        // (a table full again before the last one was emptied: not expected
        // with the sizes below, emptied now)
        while (!m_before.isEmpty())
            moveSome();
        m_before = std::move(m_now);
        m_now = QHash<QString, V>();
        m_now.reserve(2 * m_before.size());
        m_next.reset();
    }
    void moveSome()
    {
        for (int i = 0; i < movedPerInsert && !m_before.isEmpty(); ++i) {
            // (a removal may shift a key behind the walk: the walk starts
            // again when it finds none ahead)
            if (!m_next || *m_next == m_before.end())
                m_next = m_before.begin();
            auto &next = *m_next;
            m_now.insert(next.key(), std::move(next.value()));
            next = m_before.erase(next);
        }
        if (m_before.isEmpty() && m_before.capacity() > 0) {
            m_before = QHash<QString, V>(); // (its table goes)
            m_next.reset();
        }
    }

    QHash<QString, V> m_now;    // where keys are added
    QHash<QString, V> m_before; // the full table, its keys moving to m_now
    std::optional<typename QHash<QString, V>::iterator> m_next; // the next key of m_before to move
};

} // namespace tsy
