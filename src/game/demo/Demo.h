#pragma once
// A small showcase scene of the engine: tweened sprites over a generated sheet, vector
// shapes, texts and a touchable button. It stands in until the game scene exists.
namespace demo {
// Defines the scene "demo" and enters it.
void start();
}  // namespace demo
