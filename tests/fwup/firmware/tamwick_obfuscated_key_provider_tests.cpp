/*
 * Checks that repeated calls give the same store, that it reports itself operational and that keys
 * 0 and 1 differ.
 */
#include "fwup/firmware/tamwick_obfuscated_key_provider.h"

#include <gtest/gtest.h>

namespace {

TEST(TamwickObfuscatedKeyProvider, IsOneOperationalStoreWithDistinctKeys)
{
    auto& store = fwup::tamwick_obfuscated_key_provider();
    EXPECT_EQ(&store, &fwup::tamwick_obfuscated_key_provider());
    // Fatal, so no key is requested from a store that is not operational.
    ASSERT_TRUE(store.isOperational());
    EXPECT_NE(store.getKey(fwup::ObfuscatedKeyId{0}), store.getKey(fwup::ObfuscatedKeyId{1}));
    EXPECT_NE(store.getKey(fwup::ObfuscatedKeyId{31}), decltype(store.getKey(fwup::ObfuscatedKeyId{31})){});
}

} // namespace
