// A calendar date from its numbers, as the tests write them.
#pragma once
#include <cstdint>

#include "simulation/calendar_date.h"

inline CalendarDate MakeDate(int y, int m, int d, int hour = 0, int minute = 0, int second = 0, int ms = 0) {
  CalendarDate c;
  c.year = static_cast<uint16_t>(y);
  c.month = static_cast<uint16_t>(m);
  c.day = static_cast<uint16_t>(d);
  c.hour = static_cast<uint16_t>(hour);
  c.minute = static_cast<uint16_t>(minute);
  c.second = static_cast<uint16_t>(second);
  c.millisecond = static_cast<uint16_t>(ms);
  return c;
}
