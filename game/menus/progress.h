#pragma once
// The first screen of the shell that runs in a process loads the save file;
// every later one finds the session initialised and leaves the record alone.

// With the session not yet initialised: a default record in the slot, the
// save file loaded into it (or created), and the session marked initialised.
void InitializeGame();
