#pragma once

#include "fwup/app/startup.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLocale>
#include <QTranslator>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace cvu::test {

// The program's languages with its own catalogues, switched as start-up switches them; English again, left to
// right, when it ends.
class CatalogueLanguage {
public:
    CatalogueLanguage() { QCoreApplication::installTranslator(&translator_); }
    ~CatalogueLanguage()
    {
        QCoreApplication::removeTranslator(&translator_);
        QLocale::setDefault(before_);
        QGuiApplication::setLayoutDirection(Qt::LeftToRight);
        deliver();
    }
    CatalogueLanguage(CatalogueLanguage const&) = delete;
    CatalogueLanguage& operator=(CatalogueLanguage const&) = delete;

    void use(QString const& code)
    {
        EXPECT_TRUE(fwup::switch_language(code, translator_)) << code.toStdString();
        deliver();
    }

    QString translate(char const* context, char const* source) const
    {
        return translator_.translate(context, source);
    }

    static std::vector<std::string> codes()
    {
        std::vector<std::string> all;
        for (auto const& translation : fwup::TRANSLATIONS)
            all.emplace_back(translation.code);
        return all;
    }

private:
    // A new catalogue reaches the windows in two posted hops.
    static void deliver()
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
    }

    QLocale const before_;
    QTranslator translator_;
};

} // namespace cvu::test
