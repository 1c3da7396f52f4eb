// What the script engine's start-up and shutdown call of the font layer.
#pragma once

// Chooses a face for every font set and size slot and makes their fonts.
void BuildFonts();
// Deletes every font and frees the face list.
void DeleteAllFonts();
// Destroys the special-glyph surface.
void ReleaseGlyphSurface();
