/*
 * Runs a source file's first conversion on a thread of its own and passes the outcome to whoever
 * needs it. start_first_conversion waits for the grace: within it, the caller gets the model or
 * the error; after it, the shared FirstConversion, which follow_first_conversion ties to the
 * context and the hub. From then on the conversion's thread reports the steps and the end itself.
 * Requests for the model meanwhile wait in held_until_converted, which checks the `converting`
 * flag and the hub's opening.
 */
#include "view/first_conversion.h"

#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <thread>

#include "platform/progress_line.h"
#include "view/live_routes.h"

namespace qv {

// Shared by the conversion's thread and the one that started it. `lock` guards `step`, `result`
// and the fields below, while `name` is set before the thread starts. Where the context's or the
// hub's lock is needed too, `lock` is taken first.
struct FirstConversion {
  std::mutex lock;
  std::condition_variable ended;
  std::string name;  // the file's name, for the pages
  std::string step;  // the latest step
  std::optional<Result<ConvertedModel>> result;
  // Set by follow_first_conversion; the conversion's thread reports to them.
  SharedContext* shared = nullptr;
  LiveHub* hub = nullptr;
  std::function<void()> then;
};

namespace {

std::string step_note(const std::string& name, const std::string& step) {
  return "Converting " + name + (step.empty() ? "…" : ": " + step + "…");
}

// Runs on the conversion's thread once the pages are there to be told.
void report_end(FirstConversion& conversion, const Result<ConvertedModel>& result) {
  SharedContext& shared = *conversion.shared;
  LiveHub& hub = *conversion.hub;
  if (result) {
    {
      // The context changes before the revision does, so a page that asks again on the new
      // revision is served the converted file.
      std::lock_guard guard(shared.lock);
      shared.context.file_path = result.value().glb.string();
      shared.context.converting = false;
      shared.context.conversion_problems = result.value().facts.problems;
    }
    hub.set_opening(Opening::Ready);
    hub.note_conversion("");
    hub.bump_revision();
  } else {
    const std::string warning = "(error) nothing to show: " + result.error() + "\n";
    std::fwrite(warning.data(), 1, warning.size(), stderr);
    hub.set_opening(Opening::Failed);
    hub.note_conversion(result.error());
  }
}

void convert(const std::shared_ptr<FirstConversion>& conversion, const ConversionPlan& plan) {
  Result<ConvertedModel> result = Error{""};
  {
    ProgressLine progress("converting " + conversion->name);
    result = run_conversion(plan, [&](std::string_view step) {
      progress.show(std::string(step));
      std::lock_guard guard(conversion->lock);
      conversion->step = std::string(step);
      // A null hub means nobody follows yet; the step kept above is then sent by
      // follow_first_conversion.
      if (conversion->hub != nullptr) conversion->hub->note_conversion(step_note(conversion->name, conversion->step));
    });
    progress.show(result ? "done" : "failed");
  }
  std::function<void()> then;
  {
    std::lock_guard guard(conversion->lock);
    conversion->result = result;
    // Decided under the lock, so the end is reported once: here when a follower is there, else by
    // follow_first_conversion, which finds `result` set.
    if (conversion->hub != nullptr) {
      report_end(*conversion, result);
      then = std::move(conversion->then);
    }
  }
  conversion->ended.notify_all();
  // Called with the lock released, so a slow `then` holds nobody up.
  if (then) then();
}

}  // namespace

Result<StartedConversion> start_first_conversion(const std::string& source, std::chrono::milliseconds grace) {
  Result<ConversionPlan> plan = plan_conversion(source);
  if (!plan) return Error{plan.error()};
  if (plan.value().cached) return StartedConversion{plan.value().cached, nullptr};
  auto conversion = std::make_shared<FirstConversion>();
  conversion->name = std::filesystem::path(source).filename().string();
  std::thread(convert, conversion, plan.value()).detach();
  std::unique_lock guard(conversion->lock);
  if (!conversion->ended.wait_for(guard, grace, [&] { return conversion->result.has_value(); })) {
    return StartedConversion{std::nullopt, conversion};
  }
  if (!*conversion->result) return Error{conversion->result->error()};
  return StartedConversion{conversion->result->value(), nullptr};
}

void follow_first_conversion(const std::shared_ptr<FirstConversion>& conversion, SharedContext& shared,
                             LiveHub& hub, std::function<void()> then) {
  std::unique_lock guard(conversion->lock);
  // Plain pointers: both objects must outlive the conversion.
  conversion->shared = &shared;
  conversion->hub = &hub;
  if (conversion->result) {
    // It ended between the grace and now.
    report_end(*conversion, *conversion->result);
    guard.unlock();
    // In this branch `then` runs on the caller's thread, since the conversion's thread ended with
    // no callback to run.
    if (then) then();
    return;
  }
  hub.set_opening(Opening::Converting);
  hub.note_conversion(step_note(conversion->name, conversion->step));
  conversion->then = std::move(then);
}

Response held_until_converted(SharedContext& shared, std::function<Response(const PreviewContext&)> serve) {
  // As long as a conversion may run (the converter's own limit is shorter).
  constexpr std::chrono::minutes HOLD{10};
  Response held = held_response(std::chrono::steady_clock::now() + HOLD, [&shared, serve](bool due) -> std::optional<Response> {
    const PreviewContext context = current_context(shared);
    if (!context.converting) return serve(context);
    if (shared.live != nullptr) {
      std::lock_guard guard(shared.live->lock);
      // A failed conversion leaves `converting` true, so the hub's opening is what ends the hold.
      if (shared.live->opening == Opening::Failed) return text_response(503, shared.live->conversion_note + "\n");
    }
    if (due) return text_response(503, "the model is still being converted\n");
    return std::nullopt;
  });
  held.held->recheck = std::chrono::milliseconds(200);
  return held;
}

}  // namespace qv
