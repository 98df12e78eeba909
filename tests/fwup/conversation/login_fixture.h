/*
 * Gives tests that deal with operator passwords the expected password bytes, a check that secrets
 * stay out of the captured output, and a conversation fixture with registered password generators.
 * The bytes from the lookup can serve directly as secrets for the check.
 */
#pragma once

#include "cvsw/security/key_material.h"
#include "fwup/conversation/vorlat_password_generator.h"
#include "tests/fwup/conversation/conversation_fixture.h"
#include "tests/support/message_capture.h"
#include "tests/support/registered_password_generators.h"

#include <QByteArray>
#include <QString>
#include <gtest/gtest.h>
#include <vector>

namespace cvu::test {

inline std::vector<unsigned char> operator_password(cvsw::security::KeyMaterialId id) {
    auto const value = cvsw::security::key_material(id);
    return {value.begin(), value.end()};
}

// No captured line carries any of the secrets, as text or in hexadecimal, whole or by its first bytes.
inline void expect_none_logged(MessageCapture const& capture,
                               std::vector<std::vector<unsigned char>> const& secrets) {
    for (auto const& secret : secrets) {
        // Every text contains the empty string, so an empty secret would fail on each captured
        // line.
        if (secret.empty())
            continue;
        QByteArray const raw(reinterpret_cast<char const*>(secret.data()),
                             static_cast<qsizetype>(secret.size()));
        // The last form covers output that shows only a beginning: four bytes as eight hexadecimal
        // digits.
        QString const forms[] = {QString::fromLatin1(raw), QString::fromLatin1(raw.toHex()),
                                 QString::fromLatin1(raw.toHex(' ')),
                                 QString::fromLatin1(raw.left(4).toHex())};
        for (auto const& text : capture.texts())
            for (auto const& form : forms)
                EXPECT_FALSE(text.contains(form, Qt::CaseInsensitive)) << text.toStdString();
    }
}

// Adds the generators to the linked centre, pod and capture of the base.
struct LoginTest : ConversationTest {
    RegisteredPasswordGenerators generators;
};

} // namespace cvu::test
