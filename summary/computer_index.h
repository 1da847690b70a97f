// The computers met so far, each with its number in order of first meeting.
// Every row of a report is looked up here, so the table is flat: open
// addressing with linear probing, a slot holding a name's hash and number,
// the names beside it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/computer_names.h"

namespace kestrum {

class ComputerIndex {
 public:
  /// The number of `key`, a new one if it was not met before (`added`).
  std::uint32_t FindOrAdd(std::string_view key, bool& added);
  bool Contains(std::string_view key) const;
  std::size_t size() const { return keys_.size(); }
  const std::string& Key(std::uint32_t number) const { return keys_[number]; }
  /// Forgets every key numbered `count` or more.
  void Truncate(std::size_t count);

 private:
  struct Slot {
    std::uint64_t hash = 0;
    std::uint32_t number = 0;  // the key's number + 1; 0 is an empty slot
  };
  std::size_t Probe(std::string_view key, std::uint64_t hash) const;
  void Place(const Slot& slot);
  void Grow();

  std::vector<Slot> slots_ = std::vector<Slot>(64);
  std::vector<std::string> keys_;
};

}  // namespace kestrum
