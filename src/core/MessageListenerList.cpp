/*
 * Keeps listeners in one list sorted by priority and offers each message to them in turn until one
 * returns non-zero. Dispatch may nest, and depth_ counts the levels. While it is above zero,
 * Remove and Clear only mark entries dead; the outermost Dispatch unlinks them through Purge as it
 * ends.
 */
#include "core/MessageListener.h"

void MessageListenerList::Add(MessageListener* listener, int32_t priority) {
  // Equal priorities are passed over too: adding 5 to 9, 5, 1 puts the new entry third, before the
  // 1.
  auto it = entries_.begin();
  while (it != entries_.end() && it->priority >= priority) ++it;
  entries_.insert(it, Entry{true, listener, priority});
}

void MessageListenerList::Remove(MessageListener* listener) {
  // Runs to the end of the list, since a listener added twice has two entries.
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (it->listener != listener) {
      ++it;
      continue;
    }
    if (depth_ > 0) {
      if (it->alive) {
        it->alive = false;
        purgePending_ = true;
      }
      ++it;
    } else {
      it = entries_.erase(it);
    }
  }
}

void MessageListenerList::Clear() {
  if (depth_ > 0) {
    for (Entry& e : entries_) e.alive = false;
    if (!entries_.empty()) purgePending_ = true;
  } else {
    entries_.clear();
  }
}

int32_t MessageListenerList::Dispatch(WindowHandle window, uint32_t message, WParam wParam,
                                      LParam lParam) {
  if (depth_ == 0) purgePending_ = false;
  ++depth_;
  // The depth goes down again also when a listener throws.
  struct DepthGuard {
    MessageListenerList* list;
    ~DepthGuard() {
      // The depth must drop first, because Purge returns at once while it is above zero.
      if (--list->depth_ == 0 && list->purgePending_) {
        list->purgePending_ = false;
        list->Purge();
      }
    }
  } guard{this};
  int32_t result = 0;
  // Entries are never unlinked while depth > 0, so the iterator stays valid
  // even when listeners add or remove entries.
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    // Tested at each step, so an entry that an earlier listener removed during this pass gets no
    // call.
    if (!it->alive) continue;
    result = it->listener->OnMessage(window, message, wParam, lParam);
    if (result != 0) break;
  }
  return result;
}

void MessageListenerList::Purge() {
  if (depth_ > 0) return;
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (!it->alive)
      it = entries_.erase(it);
    else
      ++it;
  }
}

size_t MessageListenerList::Count() const {
  size_t n = 0;
  for (const Entry& e : entries_)
    if (e.alive) ++n;
  return n;
}
