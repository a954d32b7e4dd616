/*
 * Loads the translators for one locale and keeps them installed on the application until this
 * object is destroyed, so the application must outlive it. Qt's own texts are tried after ours
 * were found, which avoids translated dialog buttons in an untranslated window.
 */
#include "app/Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace pixmoth::app {

Translations::Translations(QCoreApplication& app, const QLocale& locale)
    : m_app(app)
{
    const auto load = [&](const QString& name, const QString& folder) {
        auto translator = std::make_unique<QTranslator>();
        if (!translator->load(locale, name, QStringLiteral("_"), folder))
            return false;
        // Installing does not pass ownership: m_translators keeps the translator alive.
        m_app.installTranslator(translator.get());
        m_translators.push_back(std::move(translator));
        return true;
    };
    m_ownTexts = load(QStringLiteral("pixmoth-mirror"), QStringLiteral(":/i18n"));
    if (m_ownTexts)
        load(QStringLiteral("qt"), QLibraryInfo::path(QLibraryInfo::TranslationsPath));
}

Translations::~Translations()
{
    for (const auto& translator : m_translators)
        m_app.removeTranslator(translator.get());
}

} // namespace pixmoth::app
