// The toggle query grammar and the toggle endpoint behind it. Each input
// line is one POST /api/toggle query, applied in order to one preview.
// Promised: the parse follows the grammar (split at "&", first "=", last key
// wins, "on" true only for "true" or "1"); "seq" rises by exactly one per
// accepted toggle and not at all otherwise; only the named item changes;
// every reply is compact JSON with its members in byte order.
#include <nlohmann/json.hpp>

#include "check.h"
#include "platform/utf8.h"
#include "view/toggles.h"

namespace {

using qv::fuzz::as_text;

// The grammar read backwards: the first pair met from the end wins.
std::optional<std::string> last_value(std::string_view query, std::string_view key) {
  std::size_t end = query.size();
  while (true) {
    const std::size_t amp = end == 0 ? std::string_view::npos : query.rfind('&', end - 1);
    const std::size_t begin = amp == std::string_view::npos ? 0 : amp + 1;
    const std::string_view pair = query.substr(begin, end - begin);
    const std::size_t eq = pair.find('=');
    if (pair.substr(0, eq) == key) {
      return std::string(eq == std::string_view::npos ? "" : pair.substr(eq + 1));
    }
    if (amp == std::string_view::npos) return std::nullopt;
    end = amp;
  }
}

void check_reply_shape(const std::string& reply) {
  const nlohmann::json parsed = nlohmann::json::parse(reply);  // throws: a crash
  QV_CHECK(parsed.is_object(), reply);
  QV_CHECK(parsed.dump() == reply, "reply not compact or not in byte order: " + reply);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qv::SharedContext shared;
  shared.context.toggles = qv::initial_toggles();
  for (std::string_view query : qv::fuzz::split_lines(as_text(data, size))) {
    const qv::ToggleQuery parsed = qv::parse_toggle_query(query);
    const std::optional<std::string> name = last_value(query, "name");
    const std::optional<std::string> on = last_value(query, "on");
    QV_CHECK(parsed.name == name, "name of " + std::string(query));
    QV_CHECK(parsed.on.has_value() == on.has_value(), "presence of on in " + std::string(query));
    if (on) QV_CHECK(*parsed.on == (*on == "true" || *on == "1"), "on value " + *on);

    const qv::ToggleState before = shared.context.toggles;
    std::string reply;
    {
      qv::fuzz::QuietStderr quiet;
      reply = qv::handle_toggle(query, shared);
    }
    const qv::ToggleState& after = shared.context.toggles;
    check_reply_shape(reply);
    const nlohmann::json body = nlohmann::json::parse(reply);

    const bool known = name && before.items.count(*name) == 1;
    if (name && on && known) {
      QV_CHECK(body["ok"] == true, reply);
      QV_CHECK(after.seq == before.seq + 1, "seq must rise by one: " + reply);
      QV_CHECK(body["seq"] == after.seq, reply);
      QV_CHECK(body["on"] == *parsed.on, reply);
      QV_CHECK(body["name"] == *name, reply);
      qv::ToggleState expected = before;
      expected.items[*name] = *parsed.on;
      QV_CHECK(after.items == expected.items, "only the named item changes");
    } else {
      QV_CHECK(body["ok"] == false, reply);
      QV_CHECK(after.seq == before.seq && after.items == before.items, "a refusal changes nothing");
      const std::string error = !name || !on ? "missing name= or on= query param"
                                             : "unknown toggle: " + qv::utf8_lossy(*name);
      QV_CHECK(body["error"] == error, reply);
    }
    QV_CHECK(after.items.size() == 4, "the set of items never changes");
  }
  return 0;
}
