/*
 * Pins the exact text of os_error_text, for known errors and for a number the system has no
 * message for, where the number stands in.
 */
#include "platform/os_error.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace qv {
namespace {

TEST(OsErrorText, ShowsTheSystemMessageThenTheNumber) {
  EXPECT_EQ(os_error_text(ENOENT), "No such file or directory (os error 2)");
  EXPECT_EQ(os_error_text(EACCES), "Permission denied (os error 13)");
}

TEST(OsErrorText, NamesAnUnknownNumberInsteadOfFailing) {
  EXPECT_EQ(os_error_text(9999), "Unknown error 9999 (os error 9999)");
}

}  // namespace
}  // namespace qv
