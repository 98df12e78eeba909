/*
 * Fills the window's language menu from the translation table, giving each language its native
 * name and a flag looked up by its code in the resources.
 */
#include "fwup/app/startup.h"

#include "fwup/ui/artwork.h"
#include "fwup/ui/main_window.h"

namespace fwup {

QPixmap language_flag(QString const& code)
{
    return artwork_pixmap(QStringLiteral(":/lang_flags/%1.png").arg(code));
}

void add_translated_languages(MainWindow& window)
{
    // The codes are ASCII, but the native names are in their own scripts and need UTF-8.
    for (auto const& translation : TRANSLATIONS)
        window.addTranslatedLanguage(QString::fromLatin1(translation.code),
                                     QString::fromUtf8(translation.nativeName),
                                     language_flag(QString::fromLatin1(translation.code)));
}

} // namespace fwup
