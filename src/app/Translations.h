#pragma once

#include <QLocale>
#include <QObject>
#include <memory>
#include <vector>

class QCoreApplication;
class QTranslator;

namespace pixmoth::app {

// The window's texts in the user's language: ours from the resources, Qt's own (dialog buttons)
// from Qt's translations where they are installed. English needs none.
class Translations {
public:
    Translations(QCoreApplication& app, const QLocale& locale);
    ~Translations();
    Translations(const Translations&) = delete;
    Translations& operator=(const Translations&) = delete;

    // Whether a translation of our own texts was found for the locale.
    bool hasOwnTexts() const { return m_ownTexts; }

private:
    QCoreApplication& m_app;
    std::vector<std::unique_ptr<QTranslator>> m_translators;
    bool m_ownTexts = false;
};

} // namespace pixmoth::app
