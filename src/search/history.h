// Killer moves. (Stub: the search work fills in the rest.)
#pragma once

void reset_killers();
