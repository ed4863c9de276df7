#pragma once
// Shared handles for display objects and other engine objects.
#include <memory>

namespace eng {
template <class T> using Ref = std::shared_ptr<T>;
template <class T> using WeakRef = std::weak_ptr<T>;
}  // namespace eng
