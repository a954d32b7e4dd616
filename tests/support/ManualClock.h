#pragma once

#include "core/Clock.h"

namespace pixmoth::test {

// A clock that moves only when told to.
class ManualClock final : public core::Clock {
public:
    explicit ManualClock(QDateTime start = QDateTime(QDate(2025, 1, 31), QTime(14, 5, 9)))
        : m_now(std::move(start))
    {
    }
    QDateTime now() const override { return m_now; }
    void advance(double seconds) { m_now = m_now.addMSecs(qint64(seconds * 1000.0)); }
    void set(QDateTime time) { m_now = std::move(time); }

private:
    QDateTime m_now;
};

} // namespace pixmoth::test
