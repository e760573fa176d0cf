/*
 * Keeps, for each upper-cased name, the spelling that lists first, with every other spelling in a
 * side set. Find then gives the exact spelling when it was remembered, and otherwise the
 * first-listed variant; Remember and Forget keep that choice correct as names come and go.
 */
#include "folder_names.h"

#include "letter_case.h"
#include "listing_order.h"

namespace gobtools {

void FolderNames::Remember(const std::string& name) {
  auto [it, added] = byUpper.try_emplace(UpperAscii(name), name);
  if (added || it->second == name) return;
  // The variant listed first stays the one that a missing name takes.
  if (ListsBefore(name, it->second)) {
    otherSpellings.insert(it->second);
    it->second = name;
  } else {
    otherSpellings.insert(name);
  }
}

void FolderNames::Forget(const std::string& name) {
  // A side spelling leaves the chosen one untouched.
  if (otherSpellings.erase(name) > 0) return;
  const auto found = byUpper.find(UpperAscii(name));
  if (found == byUpper.end() || found->second != name) return;
  // Another spelling, if any, takes its place: the first in listing order.
  const std::string upper = found->first;
  const std::string* next = nullptr;
  // For example, with README chosen and readme and Readme aside, Readme takes its place, because R
  // lists before r in the raw bytes.
  for (const std::string& other : otherSpellings) {
    if (UpperAscii(other) == upper && (next == nullptr || ListsBefore(other, *next))) next = &other;
  }
  if (next == nullptr) {
    byUpper.erase(found);
    return;
  }
  found->second = *next;
  otherSpellings.erase(*next);
}

const std::string* FolderNames::Find(std::string_view name) const {
  const auto found = byUpper.find(UpperAscii(name));
  if (found == byUpper.end()) return nullptr;
  // With no side spellings, the chosen spelling is the only one, so no exact lookup is needed.
  if (found->second == name || otherSpellings.empty()) return &found->second;
  const auto exact = otherSpellings.find(std::string(name));
  return exact != otherSpellings.end() ? &*exact : &found->second;
}

}  // namespace gobtools
