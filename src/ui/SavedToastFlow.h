#pragma once

#include "core/JobScheduler.h"

#include <QObject>
#include <QUrl>
#include <memory>

namespace pixmoth::ui {

// Which saved file the toast announces: each shown file stays for its own full five seconds,
// and a newer file takes the toast over without being cut short by an older one's timer.
class SavedToastFlow : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds visibleFor{ 5000 };

    explicit SavedToastFlow(std::shared_ptr<core::JobScheduler> scheduler = core::mainThreadScheduler(), QObject* parent = nullptr);

    // Empty while no toast is due.
    QUrl url() const { return m_url; }
    void show(const QUrl& url);

Q_SIGNALS:
    void urlChanged();

private:
    void hideIfStill(const QUrl& url);

    std::shared_ptr<core::JobScheduler> m_scheduler;
    QUrl m_url;
};

} // namespace pixmoth::ui
