// The first conversion of a file `view` opens: a quick one is waited for, so a
// file that cannot be converted is refused before anything is served; a long
// one goes on while the page is served, and the page shows its steps.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "convert/convert_model.h"
#include "platform/result.h"
#include "view/context.h"
#include "view/routes.h"

namespace qv {

struct LiveHub;
struct FirstConversion;

// How long `view` waits for a conversion before it serves the page: most
// parts convert well within it, and every broken file seen fails within it.
constexpr std::chrono::milliseconds CONVERSION_GRACE{1000};

struct StartedConversion {
  // Set when the model was ready within the grace (or in the cache).
  std::optional<ConvertedModel> ready;
  // Set when the conversion is still running.
  std::shared_ptr<FirstConversion> running;
};

// Errors are convert_model's, within the grace: the preview never starts.
// Steps show on the terminal as they come.
Result<StartedConversion> start_first_conversion(const std::string& source,
                                                 std::chrono::milliseconds grace = CONVERSION_GRACE);

// From now on the conversion's steps go to the pages; once it ends the
// preview serves the model and the pages hear of a new revision, or they are
// told why there is none (and standard error too). `then` runs after either,
// on the conversion's thread.
void follow_first_conversion(const std::shared_ptr<FirstConversion>& conversion, SharedContext& shared,
                             LiveHub& hub, std::function<void()> then);

// The model asked for while it is being converted: held until it is in
// (then `serve` answers it), or 503 with why there is none.
Response held_until_converted(SharedContext& shared, std::function<Response(const PreviewContext&)> serve);

}  // namespace qv
