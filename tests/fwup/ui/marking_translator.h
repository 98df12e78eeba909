#pragma once

#include <QTranslator>

// Translates every text to "[context] source", so that a test sees which texts were translated and under
// which context. Empty texts stay empty, as with a real catalogue.
class MarkingTranslator : public QTranslator {
public:
    static QString marked(char const* context, QString const& source)
    {
        return QStringLiteral("[%1] %2").arg(QLatin1String(context), source);
    }

    QString translate(char const* context, char const* sourceText, char const* /*disambiguation*/,
                      int /*n*/) const override
    {
        if (sourceText == nullptr || *sourceText == '\0')
            return {};
        return marked(context, QString::fromUtf8(sourceText));
    }

    bool isEmpty() const override { return false; }
};
