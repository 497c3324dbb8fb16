/*
 * Checks no_proxy_hosts on its own, without network or environment: an unset and an empty list
 * both give just the loopback hosts, and "*" stays alone.
 */
#include "platform/http_client.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

TEST(NoProxy, loopback_is_always_added_to_what_the_environment_lists) {
  const std::pair<const char*, std::string> cases[] = {
      {nullptr, "127.0.0.0/8,localhost,::1"},
      {"", "127.0.0.0/8,localhost,::1"},
      {"example.com,.corp", "example.com,.corp,127.0.0.0/8,localhost,::1"},
      {"*", "*"},
  };
  // A null pointer must not be streamed, so the unset case prints a placeholder.
  for (const auto& [listed, hosts] : cases) EXPECT_EQ(no_proxy_hosts(listed), hosts) << (listed ? listed : "(unset)");
}

}  // namespace
}  // namespace qv
