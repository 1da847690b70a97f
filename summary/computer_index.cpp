#include "summary/computer_index.h"

#include "console/same_bytes.h"

namespace kestrum {

namespace {

// FNV-1a: names are short, and this is cheap for them.
std::uint64_t Hash(std::string_view key) {
  std::uint64_t hash = 0xcbf29ce484222325u;
  for (const char ch : key) hash = (hash ^ static_cast<unsigned char>(ch)) * 0x100000001b3u;
  return hash;
}

}  // namespace

// The slot of `key`, or the empty slot where it would go.
std::size_t ComputerIndex::Probe(std::string_view key, std::uint64_t hash) const {
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
    const Slot& slot = slots_[at];
    if (slot.number == 0 || (slot.hash == hash && SameBytes(keys_[slot.number - 1], key)))
      return at;
  }
}

// Into the first empty slot of its probe sequence, for a key known to be new.
void ComputerIndex::Place(const Slot& slot) {
  const std::size_t mask = slots_.size() - 1;
  std::size_t at = slot.hash & mask;
  while (slots_[at].number != 0) at = (at + 1) & mask;
  slots_[at] = slot;
}

void ComputerIndex::Grow() {
  std::vector<Slot> old(slots_.size() * 2);
  old.swap(slots_);
  for (const Slot& slot : old) {
    if (slot.number != 0) Place(slot);
  }
}

std::uint32_t ComputerIndex::FindOrAdd(std::string_view key, bool& added) {
  const std::uint64_t hash = Hash(key);
  std::size_t at = Probe(key, hash);
  added = slots_[at].number == 0;
  if (!added) return slots_[at].number - 1;
  // At most half full, so that probes stay short.
  if ((keys_.size() + 1) * 2 > slots_.size()) {
    Grow();
    at = Probe(key, hash);
  }
  keys_.emplace_back(key);
  slots_[at] = {hash, static_cast<std::uint32_t>(keys_.size())};
  return static_cast<std::uint32_t>(keys_.size() - 1);
}

void ComputerIndex::Truncate(std::size_t count) {
  if (count >= keys_.size()) return;
  // Rare (a file that failed halfway): the table is made anew, since a
  // slot taken out of a probe sequence would cut it short.
  keys_.resize(count);
  for (Slot& slot : slots_) slot = Slot{};
  for (std::uint32_t number = 0; number < keys_.size(); ++number) {
    Place({Hash(keys_[number]), number + 1});
  }
}

bool ComputerIndex::Contains(std::string_view key) const {
  return slots_[Probe(key, Hash(key))].number != 0;
}

}  // namespace kestrum
