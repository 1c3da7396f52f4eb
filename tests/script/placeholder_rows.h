// The command rows still on PlaceholderHandler, in row order. This list
// only shrinks: when a subsystem gives a row its handler, delete the row's
// line here. RunHandlers.PlaceholderRows fails when a row is missing from
// the list (it went back to the placeholder) or is listed but has a handler.
#pragma once

struct PlaceholderRow {
  int row;
  const char* name;
};

inline constexpr PlaceholderRow kPlaceholderRows[] = {
};
