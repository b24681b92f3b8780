/*
 * Answers the panel's control queries from maps, with defaults for ids never set, and queues
 * functions posted from any thread until RunPosted runs them on the program's thread.
 */
#include "panel/cli/headless_view.h"

namespace vorn::panel {

void HeadlessView::SetText(int id, const std::string& text) { texts_[id] = text; }

std::string HeadlessView::GetText(int id) const {
  auto it = texts_.find(id);
  return it == texts_.end() ? std::string() : it->second;
}

bool HeadlessView::IsChecked(int id) const {
  auto it = checked_.find(id);
  return it != checked_.end() && it->second;
}

bool HeadlessView::IsEnabled(int id) const {
  auto it = enabled_.find(id);
  // An id never set counts as enabled.
  return it == enabled_.end() || it->second;
}

bool HeadlessView::IsStale(int id) const {
  auto it = stale_.find(id);
  return it != stale_.end() && it->second;
}

int HeadlessView::TrackPos(int id) const {
  auto it = track_.find(id);
  return it == track_.end() ? 0 : it->second;
}

void HeadlessView::PostToUi(std::function<void()> fn) {
  std::lock_guard lock(postMutex_);
  posted_.push_back(std::move(fn));
}

void HeadlessView::RunPosted() {
  std::deque<std::function<void()>> run;
  {
    std::lock_guard lock(postMutex_);
    // Swapping under the lock and running outside it lets a posted function post again, for the
    // next RunPosted, without deadlocking.
    run.swap(posted_);
  }
  for (auto& fn : run) fn();
}

}  // namespace vorn::panel
