// Brawlorix: the entry. The engine parses the command line (window or headless harness),
// then the start-up defines the scenes and enters the first one.
#include "engine/App.h"
#include "game/demo/Demo.h"

int main(int argc, char** argv) { return eng::run(argc, argv, [] { demo::start(); }); }
