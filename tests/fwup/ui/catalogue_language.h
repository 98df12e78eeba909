#pragma once

#include "fwup/app/startup.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLocale>
#include <QPixmap>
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

    static QPixmap flag(QString const& code)
    {
        return QPixmap(QStringLiteral(":/lang_flags/%1.png").arg(code));
    }

    static std::vector<std::string> codes()
    {
        std::vector<std::string> all;
        for (auto const& translation : fwup::TRANSLATIONS)
            all.emplace_back(translation.code);
        return all;
    }

    // Every language in the window's menu, as start-up adds them.
    template <typename Window> static void addAll(Window& window)
    {
        for (auto const& translation : fwup::TRANSLATIONS)
            window.addTranslatedLanguage(QString::fromLatin1(translation.code),
                                         QString::fromUtf8(translation.nativeName),
                                         flag(QString::fromLatin1(translation.code)));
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
