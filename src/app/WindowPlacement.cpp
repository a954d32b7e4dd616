/*
 * Puts a window back where the settings say it was, then follows its geometry and writes the last
 * normal one when the application quits. follow() keeps that rectangle in m_lastWindowed, so
 * save() does not need the window to exist any more.
 */
#include "app/WindowPlacement.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QWindow>
#include <algorithm>

namespace pixmoth::app {

namespace {

const QString geometryKey = QStringLiteral("window/geometry");

} // namespace

std::optional<QRect> restoredGeometry(QRect saved, const QList<QRect>& screens, QSize minimum)
{
    if (!saved.isValid() || saved.width() < minimum.width() || saved.height() < minimum.height())
        return std::nullopt;
    // One screen must hold the whole rectangle: 400 pixels wide at x 1800 is refused on a 1920
    // pixel screen, even with a second screen beside it.
    const bool fits = std::any_of(screens.begin(), screens.end(), [&](const QRect& screen) { return screen.contains(saved); });
    return fits ? std::optional<QRect>(saved) : std::nullopt;
}

WindowPlacement::WindowPlacement(QWindow& window, std::unique_ptr<QSettings> settings)
    : m_window(&window)
    , m_settings(std::move(settings))
{
    // Restoring comes first, so that follow() starts from the restored place if the window is
    // already shown as a normal one.
    restore();
    follow();
    for (auto changed : { &QWindow::xChanged, &QWindow::yChanged, &QWindow::widthChanged, &QWindow::heightChanged })
        connect(&window, changed, this, &WindowPlacement::follow);
    connect(qApp, &QCoreApplication::aboutToQuit, this, &WindowPlacement::save);
}

WindowPlacement::~WindowPlacement() = default;

void WindowPlacement::restore()
{
    const QVariant value = m_settings->value(geometryKey);
    if (!value.canConvert<QRect>())
        return;
    QList<QRect> screens;
    for (const QScreen* screen : QGuiApplication::screens())
        screens << screen->availableGeometry();
    if (const auto geometry = restoredGeometry(value.toRect(), screens, m_window->minimumSize()))
        m_window->setGeometry(*geometry);
}

void WindowPlacement::follow()
{
    if (m_window && m_window->visibility() == QWindow::Windowed)
        m_lastWindowed = m_window->geometry();
}

void WindowPlacement::save()
{
    // Still invalid if the window was never seen as a normal one; the value saved by an earlier
    // run then stays.
    if (!m_lastWindowed.isValid())
        return;
    m_settings->setValue(geometryKey, m_lastWindowed);
    m_settings->sync();
}

} // namespace pixmoth::app
