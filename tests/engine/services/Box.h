#pragma once
// A plain rectangle for the service tests: the smallest display object with an outline.
#include <string_view>

#include "engine/DisplayObject.h"

namespace test {

class Box : public eng::DisplayObject {
 public:
  static eng::Ref<Box> make(double w, double h, double x = 0, double y = 0, std::string tag = {}) {
    auto b = std::make_shared<Box>();
    b->width = w, b->height = h, b->x = x, b->y = y, b->myName = std::move(tag);
    return b;
  }
  std::string_view type() const override { return "rect"; }
};

}  // namespace test
