// The one service of the application information that lower subsystems
// use: storing the caption entry (key 0). The stream library puts the
// built-in title back there at every set-up and refresh.
#pragma once

// Stores the text (cut to the entry at a whole character) without retitling
// the window.
void StoreAppCaption(const char* title);
