#pragma once
// The JSON tree the skeleton reader reads. Internal to the runtime.
#include <map>

#include <nlohmann/json_fwd.hpp>

namespace skel::jsonread {

// nlohmann's tree over an object map of the reader's own. Being a type of its own, the tree's
// code that the reader runs (the parser, the lookups, the tree's making and freeing) is made in
// the reader's files and built as they are, for speed on the page, instead of being shared with
// the program's other JSON, which the page builds for size.
template <class Key, class Value, class... Rest>
struct ObjectMap : std::map<Key, Value, Rest...> {
  using std::map<Key, Value, Rest...>::map;
};

using json = nlohmann::basic_json<ObjectMap>;

}  // namespace skel::jsonread
