#pragma once

// The getter, setter and storage of one Boolean toast flag of a view model;
// declare its Q_PROPERTY (READ name WRITE setter NOTIFY nameChanged) and its
// signal `void nameChanged(bool)` beside it. Every write is announced.
#define TSY_FLAG_PROPERTY(name, setter)                                                                                \
  public:                                                                                                              \
    bool name() const                                                                                                  \
    {                                                                                                                  \
        return m_##name;                                                                                               \
    }                                                                                                                  \
    void setter(bool value)                                                                                            \
    {                                                                                                                  \
        m_##name = value;                                                                                              \
        Q_EMIT name##Changed(value);                                                                                   \
    }                                                                                                                  \
                                                                                                                       \
  private:                                                                                                             \
    bool m_##name = false;
