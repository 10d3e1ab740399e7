// Start-up, the game loop and the engine's activity state.
#pragma once

// The real entry point, called from the program's main().
int engine_main(int argc, char** argv);
