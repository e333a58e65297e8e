/*
 * Shows how Result carries either a value or an error text, whether it wraps a move-only value or
 * void. An error is built by returning Unexpected with a string, and both ok() and the bool
 * conversion tell the two cases apart.
 */
#include "common/result.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace kantira {
namespace {

Result<std::unique_ptr<int>> parsed(const std::string& text)
{
    if (text.empty())
        return Unexpected{std::string("empty")};
    // Only the empty text takes the error path; any other text goes to std::stoi.
    return std::make_unique<int>(std::stoi(text));
}

Result<void> checked(int value)
{
    if (value < 0)
        return Unexpected{"negative: " + std::to_string(value)};
    // An empty brace list makes a Result<void> that holds success.
    return {};
}

// A value and an error never pass for each other, and a move-only value
// comes out whole.
TEST(Result, CarriesEitherTheValueOrTheErrorText)
{
    Result<std::unique_ptr<int>> good = parsed("42");
    ASSERT_TRUE(good.ok());
    ASSERT_TRUE(*good);
    EXPECT_EQ(**good, 42);
    // Moving out of *good leaves the Result in place while the caller owns the pointer.
    const std::unique_ptr<int> taken = std::move(*good);
    EXPECT_EQ(*taken, 42);

    const Result<std::unique_ptr<int>> bad = parsed("");
    EXPECT_FALSE(bad.ok());
    EXPECT_FALSE(bool(bad));
    EXPECT_EQ(bad.error(), "empty");

    EXPECT_TRUE(checked(3).ok());
    const Result<void> refused = checked(-2);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), "negative: -2");
}

} // namespace
} // namespace kantira
