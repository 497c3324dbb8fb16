#include "headless/browser.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

// What Chromium writes when it cannot set up its sandbox, and lines of a
// browser that failed otherwise (those must not cost the sandbox).
TEST(BrowserSandbox, is_given_up_only_on_what_chromium_says_when_it_cannot_start_one) {
  const char* failed[] = {
      "[1:1:0104/173000.123456:FATAL:zygote_host_impl_linux.cc(127)] No usable sandbox! Update your kernel or see "
      "https://chromium.googlesource.com/chromium/src/+/main/docs/linux/suid_sandbox_development.md",
      "[1:1:0104/173000.123456:FATAL:setuid_sandbox_host.cc(158)] The SUID sandbox helper binary was found, but is not "
      "configured correctly. Rather than run without sandboxing I'm aborting now.",
      "Failed to move to new namespace: PID namespaces supported, Network namespace supported, but failed: errno = "
      "Operation not permitted",
  };
  for (const char* log : failed) EXPECT_TRUE(sandbox_failed_in(log)) << log;
  const char* other[] = {
      "[1:1:0104/173000.1:ERROR:dbus/bus.cc:405] Failed to connect to the bus",
      "[1:1:0104/173000.1:FATAL:gpu_data_manager_impl_private.cc(448)] GPU process isn't usable. Goodbye.",
      "",
  };
  for (const char* log : other) EXPECT_FALSE(sandbox_failed_in(log)) << log;
}

}  // namespace
}  // namespace qv
